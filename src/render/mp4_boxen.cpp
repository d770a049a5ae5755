/*
 * Looks for a top-level box in an MP4 by jumping from header to header, and for the music marker
 * inside the "moov" box. musik_kennung_schnell first locates the box through finde_oberste_box and
 * then opens the file again to read its body. Failures become an empty or false result, so a
 * negative answer does not prove that the marker is absent.
 */
#include "render/mp4_boxen.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <string>

namespace fieldreel::render {

namespace {

// Most significant byte first: 00 00 01 00 gives 256. At most 8 bytes fit the result.
std::uint64_t gross_endian(const unsigned char* bytes, std::size_t anzahl) {
  std::uint64_t wert = 0;
  for (std::size_t i = 0; i < anzahl; ++i) wert = (wert << 8) | bytes[i];
  return wert;
}

bool lesen(std::ifstream& datei, std::uint64_t offset, unsigned char* ziel, std::size_t anzahl) {
  // Clears the flags of an earlier short read, which would make the seek fail.
  datei.clear();
  datei.seekg(static_cast<std::streamoff>(offset));
  if (!datei) return false;
  datei.read(reinterpret_cast<char*>(ziel), static_cast<std::streamsize>(anzahl));
  return static_cast<std::size_t>(datei.gcount()) == anzahl;
}

std::optional<BoxLage> suchen(std::ifstream& datei, std::uint64_t datei_bytes, std::string_view typ) {
  std::uint64_t offset = 0;
  // The subtraction cannot wrap, because each step adds at most the remaining bytes to `offset`.
  for (std::size_t gezaehlt = 0; gezaehlt < OBERSTE_BOXEN_MAX && datei_bytes - offset >= 8; ++gezaehlt) {
    std::array<unsigned char, 16> kopf{};
    if (!lesen(datei, offset, kopf.data(), 8)) return std::nullopt;
    const std::uint64_t rest = datei_bytes - offset;
    std::uint64_t groesse = gross_endian(kopf.data(), 4);
    std::uint64_t kopf_bytes = 8;
    if (groesse == 1) {
      if (rest < 16 || !lesen(datei, offset + 8, kopf.data() + 8, 8)) return std::nullopt;
      groesse = gross_endian(kopf.data() + 8, 8);
      kopf_bytes = 16;
    } else if (groesse == 0) {
      groesse = rest;
    }
    // The lower bound guarantees progress; comparing with `rest` avoids a sum that could overflow.
    if (groesse < kopf_bytes || groesse > rest) return std::nullopt;
    const std::string_view gefunden(reinterpret_cast<const char*>(kopf.data() + 4), 4);
    if (gefunden == typ) return BoxLage{offset, kopf_bytes, groesse};
    offset += groesse;
  }
  return std::nullopt;
}

}  // namespace

std::optional<BoxLage> finde_oberste_box(const std::filesystem::path& pfad, std::string_view typ) {
  try {
    std::error_code fehler;
    const std::uint64_t datei_bytes = std::filesystem::file_size(pfad, fehler);
    if (fehler) return std::nullopt;
    std::ifstream datei(pfad, std::ios::binary);
    if (!datei) return std::nullopt;
    return suchen(datei, datei_bytes, typ);
  } catch (...) {
    return std::nullopt;
  }
}

bool musik_kennung_schnell(const std::filesystem::path& pfad) {
  try {
    const auto moov = finde_oberste_box(pfad, "moov");
    // The size limit is checked before the body is allocated in memory.
    if (!moov || moov->groesse > MOOV_MAX_BYTES) return false;
    std::ifstream datei(pfad, std::ios::binary);
    if (!datei) return false;
    const std::uint64_t rumpf_bytes = moov->groesse - moov->kopf_bytes;
    std::string rumpf(static_cast<std::size_t>(rumpf_bytes), '\0');
    if (rumpf_bytes > 0 &&
        !lesen(datei, moov->anfang + moov->kopf_bytes, reinterpret_cast<unsigned char*>(rumpf.data()), rumpf.size()))
      return false;
    const std::boyer_moore_horspool_searcher sucher(MUSIK_KENNUNG.begin(), MUSIK_KENNUNG.end());
    return std::search(rumpf.begin(), rumpf.end(), sucher) != rumpf.end();
  } catch (...) {
    return false;
  }
}

}  // namespace fieldreel::render
