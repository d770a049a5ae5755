/*
 * Turns uploaded bytes into a stored AAC file with metadata, named after the hash of those bytes.
 * aufnehmen checks name and size, takes the lock and looks for an earlier import; otherwise it
 * writes the bytes to a working file, converts and measures them, renames the result and writes
 * the metadata last. Helper steps report failure by throwing Schrittfehler or returning nothing,
 * and aufnehmen turns both into one 422 answer. gespeicherte_musik accepts an import only when
 * metadata and music are both there, which is why the metadata comes last.
 */
#include "music/eigene_musik.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "common/datei.hpp"
#include "common/json_zugriff.hpp"
#include "common/json_lesen.hpp"
#include "common/protokoll.hpp"
#include "common/sha256.hpp"
#include "common/systemfehler.hpp"
#include "common/text.hpp"
#include "common/zeit.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "music/abschluss.hpp"
#include "music/mix_pegel.hpp"
#include "music/true_peak.hpp"

namespace fieldreel::musik {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Applies to each ffmpeg run on its own, so converting and measuring may each use it up.
constexpr std::chrono::seconds FFMPEG_GRENZE{600};
constexpr const char* FORMAT_CODE = "musik_eigen_format";

// The cause goes to the log only; the user gets the same sentence whatever step failed.
HandlerAntwort nicht_lesbar(std::string_view art) {
  protokoll("Eigene Musik nicht lesbar: " + std::string(art));
  return handler_fehler(422, "Die Datei ließ sich nicht als Musik lesen.", FORMAT_CODE);
}

// A failed step of an import, with the kind the log names.
struct Schrittfehler {
  std::string art;
};

// Rounds to whole milliseconds: 183.48666 becomes 183.487.
double auf_ms(double sekunden) { return std::round(sekunden * 1000.0) / 1000.0; }

json zahl_oder_null(const std::optional<double>& wert) { return wert ? json(*wert) : json(nullptr); }

// Serves new and earlier imports alike. The name is passed in rather than taken from the metadata,
// so a repeated upload is answered with the name it has now.
json import_antwort(const json& gespeichert, const std::string& dateiname, std::string_view sha) {
  return {{"sha256", sha},
          {"dateiname", dateiname},
          {"dauer", gespeichert.at("dauer")},
          {"lufs", mitglied(gespeichert, "lufs")},
          {"true_peak_dbtp", mitglied(gespeichert, "true_peak_dbtp")},
          {"vorhoeren", "/EigeneMusik/" + std::string(sha) + ".m4a"}};
}

void wandeln(const fs::path& ffmpeg, const fs::path& quelle, const fs::path& ziel) {
  const ffmpeg::FfmpegAusgabe aus = ffmpeg::ffmpeg_ausgabe(wandeln_befehl(ffmpeg, quelle, ziel), FFMPEG_GRENZE);
  std::error_code fehler;
  const auto groesse = fs::file_size(ziel, fehler);
  // An exit code of 0 is not enough: the target must also exist and hold at least one byte.
  if (aus.code == 0 && !fehler && groesse > 0) return;
  const std::string_view rest = trimmen(aus.fehler);
  // Logs the end of ffmpeg's error output, or the exit code if it printed nothing.
  throw Schrittfehler{rest.empty() ? "ffmpeg " + std::to_string(aus.code)
                                   : std::string(letzte_zeichen_utf8(rest, 200))};
}

std::optional<Messung> messen(const fs::path& ffmpeg, const fs::path& datei) {
  const ffmpeg::FfmpegAusgabe aus = ffmpeg::ffmpeg_ausgabe(true_peak_befehl(ffmpeg, datei), FFMPEG_GRENZE);
  if (aus.code != 0) return std::nullopt;
  return messung_lesen(aus.fehler);
}

void schreiben(const fs::path& pfad, std::string_view inhalt) {
  // The result is an error number, with 0 for success; here it becomes a Schrittfehler that names
  // the file.
  if (const int nummer = datei_synchron_schreiben(pfad, inhalt); nummer != 0)
    throw Schrittfehler{"Datei " + pfad.filename().string() + ": " + fehler_grund(std::error_code(nummer, std::generic_category()))};
}

// Removes the working files of an import when its scope ends.
struct Aufraeumen {
  std::vector<fs::path> dateien;
  // Errors are ignored because a file may be gone already: after a successful import the converted
  // one has been renamed, and after an early failure it may never have been written.
  ~Aufraeumen() {
    for (const fs::path& datei : dateien) {
      std::error_code ignoriert;
      fs::remove(datei, ignoriert);
    }
  }
};

}  // namespace

HandlerAntwort musik_eigen_zu_gross() {
  return handler_fehler(413, "Die Musikdatei ist größer als 50 MB.", "musik_eigen_gross");
}

HandlerAntwort musik_eigen_leer() { return handler_fehler(400, "Die Datei ist leer.", FORMAT_CODE); }

fs::path musik_datei(const fs::path& ordner, std::string_view sha) { return ordner / (std::string(sha) + ".m4a"); }

std::optional<json> gespeicherte_musik(const fs::path& ordner, std::string_view sha) {
  // Comes before the path is built, so that no text with separators or dots becomes part of a file
  // name.
  if (!ist_sha256_hex(sha)) return std::nullopt;
  const auto text = json_dateitext_lesen(ordner / (std::string(sha) + ".json"));
  const std::string* inhalt = std::get_if<std::string>(&text);
  if (inhalt == nullptr) return std::nullopt;
  json wert = json_aus_koerper(*inhalt);
  if (!wert.is_object() || mitglied(wert, "format") != MUSIK_EIGEN_FORMAT || mitglied(wert, "sha256") != sha)
    return std::nullopt;
  const json& dauer = mitglied(wert, "dauer");
  if (!dauer.is_number() || dauer.get<double>() < MUSIK_EIGEN_MIN_S) return std::nullopt;
  std::error_code fehler;
  if (!fs::is_regular_file(musik_datei(ordner, sha), fehler)) return std::nullopt;
  return wert;
}

std::optional<std::string> anzeigename(std::string_view roher_name) {
  std::string name = prozent_dekodiert(roher_name);
  if (!ist_gueltiges_utf8(name)) return std::nullopt;
  // Makes Windows paths split like others: "C:\Musik\Lied.mp3" gives "Lied.mp3".
  for (char& zeichen : name) {
    if (zeichen == '\\') zeichen = '/';
  }
  const auto schraeg = name.rfind('/');
  const std::string letzter(unicode_trimmen(schraeg == std::string::npos ? name : name.substr(schraeg + 1)));
  if (letzter.empty() || anzahl_zeichen_utf8(letzter) > MUSIK_EIGEN_DATEINAME_MAX || hat_steuerzeichen_utf8(letzter))
    return std::nullopt;
  // A name that passes here contains a dot, which aufnehmen relies on when it cuts off the ending.
  for (std::string_view endung : MUSIK_EIGEN_ENDUNGEN) {
    if (endet_ohne_gross_klein(letzter, endung)) return letzter;
  }
  return std::nullopt;
}

// Takes only the first audio stream, so embedded cover pictures are dropped. The container is
// named with "-f mp4" because ffmpeg can't infer it from a target ending in ".teil"; faststart
// puts the index ahead of the sound data, which aufnehmen verifies afterwards.
std::vector<std::string> wandeln_befehl(const fs::path& ffmpeg, const fs::path& quelle, const fs::path& ziel) {
  // "-fflags +bitexact" keeps the muxer's "encoder" tag out: the file carries no metadata at all.
  return {ffmpeg::ffmpeg_pfad(ffmpeg), "-hide_banner", "-nostdin", "-y", "-v", "error", "-i", ffmpeg::ffmpeg_pfad(quelle),
          "-map", "0:a:0", "-vn", "-map_metadata", "-1", "-ac", "2", "-ar", "48000", "-c:a", "aac", "-b:a", "192k",
          "-fflags", "+bitexact", "-movflags", "+faststart", "-f", "mp4", ffmpeg::ffmpeg_pfad(ziel)};
}

std::optional<Messung> messung_lesen(std::string_view fehlerausgabe) {
  static const std::regex DAUER(R"(Duration:\s*([0-9]+):([0-9]+):([0-9]+(?:\.[0-9]*)?))");
  const std::string text(fehlerausgabe);
  std::smatch treffer;
  if (!std::regex_search(text, treffer, DAUER)) return std::nullopt;
  Messung messung;
  // Hours, minutes and seconds are added up: "00:03:25.50" gives 205.5.
  messung.dauer_s = std::stod(treffer[1].str()) * 3600 + std::stod(treffer[2].str()) * 60 + std::stod(treffer[3].str());
  messung.lufs = lautheit_lesen(fehlerausgabe);
  // Silence can measure as minus infinity, which JSON can't express, so the peak then stays unset.
  if (const auto spitze = true_peak_lesen(fehlerausgabe); spitze && std::isfinite(*spitze)) messung.true_peak_dbtp = spitze;
  return messung;
}

HandlerAntwort EigeneMusikLager::aufnehmen(std::string_view bytes, const std::optional<std::string>& roher_name) {
  const std::optional<std::string> name = roher_name ? anzeigename(*roher_name) : std::nullopt;
  if (!name) return handler_fehler(415, "Bitte eine MP3-, M4A- oder WAV-Datei wählen.", FORMAT_CODE);
  if (bytes.empty()) return musik_eigen_leer();
  // Name and size are settled before hashing and locking, so a refused upload does not wait for a
  // running import.
  if (bytes.size() > MUSIK_EIGEN_MAX_BYTES) return musik_eigen_zu_gross();
  const std::string sha = sha256_hex(bytes);

  // Held from the lookup to the end: a second upload of the same bytes waits, then finds the
  // finished import instead of writing to the same working files.
  std::lock_guard sperre(lock_);
  const fs::path lesen = orte_.get_musik_eigen_dir(Anlegen::nein);
  if (const auto gespeichert = gespeicherte_musik(lesen, sha)) return {200, import_antwort(*gespeichert, *name, sha)};

  const std::string endung = klein(name->substr(name->rfind('.')));
  // Declared after the lock and therefore destroyed before it, so the working files are removed
  // while no other import can be using them.
  Aufraeumen aufraeumen;
  try {
    const fs::path ordner = orte_.get_musik_eigen_dir(Anlegen::ja);
    const fs::path quelle = ordner / (sha + ".quelle" + endung + ".teil");
    const fs::path gewandelt = ordner / (sha + ".m4a.teil");
    aufraeumen.dateien = {quelle, gewandelt};
    const fs::path ffmpeg = ffmpeg::find_ffmpeg(orte_.get_base_path());
    schreiben(quelle, bytes);
    wandeln(ffmpeg, quelle, gewandelt);
    const auto ergebnis = datei_lesen(gewandelt.string());
    if (!ergebnis) throw Schrittfehler{"Ergebnis nicht lesbar"};
    if (!faststart_ok(*ergebnis)) throw Schrittfehler{"moov nicht vor mdat"};
    // Measures the converted file, not the upload, so the stored length and levels describe what
    // is played later.
    const std::optional<Messung> messung = messen(ffmpeg, gewandelt);
    if (!messung) throw Schrittfehler{"Messung ohne Ergebnis"};
    if (messung->dauer_s < MUSIK_EIGEN_MIN_S)
      return handler_fehler(422, "Die Musik ist kürzer als 10 Sekunden.", "musik_eigen_kurz");
    const json metadaten = {{"format", MUSIK_EIGEN_FORMAT},
                            {"version", 1},
                            {"sha256", sha},
                            {"dateiname", *name},
                            {"dauer", auf_ms(messung->dauer_s)},
                            {"lufs", zahl_oder_null(messung->lufs)},
                            {"true_peak_dbtp", zahl_oder_null(messung->true_peak_dbtp)},
                            {"erstellt", iso_ortszeit_mit_zone(std::time(nullptr))}};
    // Music first, metadata second: if writing the metadata fails, gespeicherte_musik finds no
    // valid import and the next upload of these bytes runs through all steps again.
    fs::rename(gewandelt, musik_datei(ordner, sha));
    schreiben(ordner / (sha + ".json"), metadaten.dump(1));
    ordner_syncen(ordner);
    return {200, import_antwort(metadaten, *name, sha)};
  } catch (const Schrittfehler& fehler) {
    return nicht_lesbar(fehler.art);
  } catch (const std::filesystem::filesystem_error& fehler) {
    // filesystem_error derives from runtime_error, so its handler has to stand before the general
    // one.
    return nicht_lesbar(fehler.code().message());
  } catch (const std::runtime_error& fehler) {
    return nicht_lesbar(fehler.what());
  }
}

}  // namespace fieldreel::musik
