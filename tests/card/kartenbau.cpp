/*
 * Creates a unique folder in the system's temporary directory, fills it on request and deletes the
 * whole tree when the object is destroyed. datei_der_groesse builds on schreiben and so makes
 * parent folders as well. match_json touches no disk; its text is meant to be passed to schreiben.
 */
#include "kartenbau.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fieldreel::test {

namespace fs = std::filesystem;

TempOrdner::TempOrdner() {
  std::string muster = (fs::temp_directory_path() / "fieldreel-karte-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable string, and pfad_ can only
  // be taken afterwards.
  if (mkdtemp(muster.data()) == nullptr) throw std::runtime_error("mkdtemp fehlgeschlagen");
  pfad_ = muster;
}

TempOrdner::~TempOrdner() {
  // With an error code remove_all reports a failed deletion without throwing, which in a
  // destructor would end the test program.
  std::error_code fehler;
  fs::remove_all(pfad_, fehler);
}

fs::path TempOrdner::schreiben(const std::string& relativ, std::string_view bytes) const {
  const fs::path ziel = pfad_ / relativ;
  fs::create_directories(ziel.parent_path());
  std::ofstream datei(ziel, std::ios::binary | std::ios::trunc);
  datei.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!datei) throw std::runtime_error("schreiben fehlgeschlagen: " + ziel.string());
  return ziel;
}

fs::path TempOrdner::ordner(const std::string& relativ) const {
  const fs::path ziel = pfad_ / relativ;
  fs::create_directories(ziel);
  return ziel;
}

fs::path TempOrdner::datei_der_groesse(const std::string& relativ, std::uintmax_t groesse_bytes) const {
  const fs::path ziel = schreiben(relativ, "");
  fs::resize_file(ziel, groesse_bytes);
  return ziel;
}

std::string match_json(const std::string& id, const std::string& name, const std::string& start,
                       const nlohmann::json& video_list, const nlohmann::json& heim, const nlohmann::json& gast) {
  nlohmann::json info{{"MatchId", id}, {"MatchName", name}, {"MatchStart", start}};
  return nlohmann::json{{"MatchInfo", info}, {"HomeInfo", heim}, {"AwayInfo", gast}, {"VideoList", video_list}}.dump();
}

}  // namespace fieldreel::test
