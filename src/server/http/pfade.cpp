/*
 * Turns request targets into file paths and folder redirect addresses. Both ways decode the path
 * first and then split it into cleaned segments, so an encoded "%2e%2e" or "%2F" is treated like
 * the plain characters. translate_path picks a root from the first segment, appends the rest and
 * checks the result against that root; the program folder gets a further check with links
 * resolved.
 */
#include "server/http/pfade.hpp"

#include "common/dateinamen.hpp"
#include "common/pfad.hpp"
#include "common/sha256.hpp"
#include "common/text.hpp"

#include <system_error>
#include <vector>

namespace fieldreel::http {

namespace {

bool ist_eigene_musik_name(std::string_view name) {
  constexpr std::string_view ENDUNG = ".m4a";
  // The length, 68 characters, is tested first, since substr(64) would throw on a shorter name.
  return name.size() == 64 + ENDUNG.size() && name.substr(64) == ENDUNG && ist_sha256_hex(name.substr(0, 64));
}

// Segments of a slash path after collapsing ".", ".." and empty segments; ".."
// above the top is dropped.
std::vector<std::string> segmente(std::string_view pfad) {
  std::vector<std::string> teile;
  std::size_t pos = 0;
  // With <= the empty piece after a trailing slash, or an empty path, gets one last pass and is
  // dropped.
  while (pos <= pfad.size()) {
    std::size_t ende = pfad.find('/', pos);
    if (ende == std::string_view::npos) ende = pfad.size();
    std::string_view teil = pfad.substr(pos, ende - pos);
    if (teil == "..") {
      // "/a/../../b" yields just "b": the second ".." finds nothing to remove.
      if (!teile.empty()) teile.pop_back();
    } else if (!teil.empty() && teil != ".") {
      teile.emplace_back(teil);
    }
    pos = ende + 1;
  }
  return teile;
}

fs::path aufgeloest(const fs::path& pfad) {
  std::error_code fehler;
  fs::path ergebnis = fs::weakly_canonical(pfad, fehler);
  // If resolving fails, the path is only normalised, with links not followed, so callers still get
  // a path to compare.
  return fehler ? normal_absolut(pfad) : normal_absolut(ergebnis);
}

// Under the program folder: links must not lead out of it nor into the data folders.
bool im_programm_ordner_erlaubt(const fs::path& pfad, const Orte& orte) {
  const fs::path programm = aufgeloest(orte.get_base_path());
  const fs::path ziel = aufgeloest(pfad);
  if (!liegt_in(ziel, programm)) return false;
  for (const fs::path& daten : {orte.daten_ordner(), orte.dokumente_fieldreel()}) {
    const fs::path daten_echt = aufgeloest(daten);
    // Without this exception, a program folder inside a data folder would have every one of its
    // files refused.
    if (liegt_in(programm, daten_echt)) continue;  // the program folder itself lies in it
    if (liegt_in(ziel, daten_echt)) return false;
  }
  return true;
}

}  // namespace

std::string pfad_teil(std::string_view ziel) {
  const std::size_t ende = ziel.find_first_of("?#");
  // Without "?" or "#", ende is npos and substr returns the whole target.
  return std::string(ziel.substr(0, ende));
}

std::string ordner_adresse(std::string_view pfad, std::string_view abfrage) {
  std::string adresse = "/";
  for (const std::string& teil : segmente(prozent_dekodiert(pfad))) {
    adresse += prozent_kodiert(teil, Schraegstrich::kodiert);
    adresse += '/';
  }
  if (!abfrage.empty()) adresse += "?" + std::string(abfrage);
  return adresse;
}

std::optional<fs::path> translate_path(std::string_view ziel, const Orte& orte) {
  // The query is cut before decoding, so "%3F" stays part of a file name.
  std::vector<std::string> teile = segmente(prozent_dekodiert(pfad_teil(ziel)));

  enum class Wurzel { videos, highlights, eigene_musik, programm };
  Wurzel wurzel = Wurzel::programm;
  fs::path ordner;
  if (!teile.empty() && teile.front() == VIDEOS_WURZEL) {
    wurzel = Wurzel::videos;
    ordner = orte.get_videos_dir();
  } else if (!teile.empty() && teile.front() == HIGHLIGHTS_WURZEL) {
    wurzel = Wurzel::highlights;
    ordner = orte.get_highlights_dir();
  } else if (!teile.empty() && teile.front() == "EigeneMusik") {
    wurzel = Wurzel::eigene_musik;
    ordner = orte.get_musik_eigen_dir(Anlegen::nein);
  } else {
    ordner = orte.get_base_path();
  }
  // The root's name is not part of the path below it; the program folder has no such prefix, so
  // its first segment stays.
  if (wurzel != Wurzel::programm) teile.erase(teile.begin());

  // Exactly one segment is accepted, so neither the folder itself nor anything nested can be
  // requested.
  if (wurzel == Wurzel::eigene_musik && (teile.size() != 1 || !ist_eigene_musik_name(teile.front()))) {
    return std::nullopt;
  }
  if (teile.empty()) return ordner;

  fs::path pfad = ordner;
  for (const std::string& teil : teile) {
    // The explicit length 3 keeps the NUL in the set; a plain C string would end before it.
    if (teil.find_first_of(std::string_view("\\:\0", 3)) != std::string::npos) return std::nullopt;
    pfad /= teil;
  }
  if (!liegt_in(pfad, ordner)) return std::nullopt;
  if (wurzel == Wurzel::programm && !im_programm_ordner_erlaubt(pfad, orte)) return std::nullopt;
  return pfad;
}

}  // namespace fieldreel::http
