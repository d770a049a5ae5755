/*
 * Asks fc-match for a font and accepts the answer only if family and file both hold up. The output
 * is the family list on the first line and the path after it, so the first newline separates the
 * two.
 */
#include "platform/schriften.hpp"

#include <chrono>
#include <string>
#include <system_error>

#include "common/text.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::platform {

namespace {

bool familie_passt(std::string_view familien, std::string_view gesucht) {
  const std::string ziel = klein(trimmen(gesucht));
  if (ziel.empty()) return true;
  std::size_t anfang = 0;
  // The <= lets the piece after a trailing comma be checked too; the step past the end then stops
  // the loop. "Noto Sans,Noto Sans Light" matches either name.
  while (anfang <= familien.size()) {
    std::size_t ende = familien.find(',', anfang);
    if (ende == std::string_view::npos) ende = familien.size();
    if (klein(trimmen(familien.substr(anfang, ende - anfang))) == ziel) return true;
    anfang = ende + 1;
  }
  return false;
}

}  // namespace

std::optional<std::filesystem::path> systemschrift_finden(std::string_view muster, std::string_view familie) {
  ProzessAuftrag auftrag;
  auftrag.argumente = {"fc-match", "-f", "%{family}\n%{file}", std::string(muster)};
  auftrag.stdout_ziel = Ausgabe::auffangen;
  auftrag.zeitlimit = std::chrono::seconds(10);
  const ProzessErgebnis ergebnis = prozess_ausfuehren(auftrag);
  if (!ergebnis.ist_erfolg()) return std::nullopt;
  const std::string& text = ergebnis.ausgabe;
  const std::size_t umbruch = text.find('\n');
  if (umbruch == std::string::npos) return std::nullopt;
  if (!familie_passt(std::string_view(text).substr(0, umbruch), familie)) return std::nullopt;
  std::filesystem::path datei(std::string(trimmen(std::string_view(text).substr(umbruch + 1))));
  std::error_code fehler;
  // The error_code overload turns an unreadable path into false instead of an exception.
  if (datei.empty() || !std::filesystem::is_regular_file(datei, fehler)) return std::nullopt;
  return datei;
}

}  // namespace fieldreel::platform
