/*
 * Reads memory and disk figures from the system and trims the heap. Parsing is separate from
 * reading /proc/meminfo, so it works on any text passed in.
 */
#include "platform/speicher.hpp"

#include <malloc.h>
#include <sys/statvfs.h>

#include "common/datei.hpp"
#include "common/text.hpp"

namespace fieldreel::platform {

void freien_speicher_zurueckgeben() { malloc_trim(0); }

std::optional<std::uint64_t> verfuegbar_aus_meminfo(std::string_view meminfo) {
  constexpr std::string_view SCHLUESSEL = "MemAvailable:";
  for (std::string_view zeile : zeilen_von(meminfo)) {
    if (!zeile.starts_with(SCHLUESSEL)) continue;
    std::string_view rest = trimmen(zeile.substr(SCHLUESSEL.size()));
    const std::size_t leer = rest.find(' ');
    // "MemAvailable:   2048 kB" splits into 2048 and "kB" and gives 2097152. A number without a
    // unit is taken as bytes; any other unit gives nullopt rather than a wrongly scaled value.
    const std::string_view einheit = leer == std::string_view::npos ? std::string_view() : trimmen(rest.substr(leer));
    const auto zahl = lies_u64(rest.substr(0, leer));
    if (!zahl) return std::nullopt;
    if (einheit.empty()) return *zahl;
    if (einheit == "kB") return *zahl * 1024;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> verfuegbarer_arbeitsspeicher_bytes() {
  constexpr std::size_t HOECHSTENS_BYTES = 1 << 20;
  std::string text;
  if (begrenzt_lesen("/proc/meminfo", HOECHSTENS_BYTES, text) != 0) return std::nullopt;
  return verfuegbar_aus_meminfo(text);
}

std::optional<std::uint64_t> freier_platz_bytes(const std::filesystem::path& pfad) {
  struct statvfs stand {};
  if (::statvfs(pfad.c_str(), &stand) != 0) return std::nullopt;
  // f_bavail counts blocks of f_frsize bytes. Both are widened first so the product is formed in
  // 64 bits.
  return static_cast<std::uint64_t>(stand.f_bavail) * static_cast<std::uint64_t>(stand.f_frsize);
}

}  // namespace fieldreel::platform
