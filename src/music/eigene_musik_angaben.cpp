/*
 * Turns the music settings of a request that uses an own import into the JSON object and file path
 * for the render, or into a fault code. musik_eigen_angaben first loads the stored import, since
 * the allowed start depends on its length, then checks start, title, rights time and the two level
 * choices, and stops at the first fault. Levels and file name come from the stored metadata, the
 * rest from the request or from defaults. EigeneMusikVorladung later reads the file itself.
 */
#include "music/eigene_musik_angaben.hpp"

#include <algorithm>
#include <regex>

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "music/eigene_musik.hpp"
#include "render/begleitdateien.hpp"
#include "scenes/musik_config.hpp"

namespace fieldreel::musik {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* CODE_NICHT_GELADEN = "musik_nicht_geladen";

template <std::size_t N>
std::optional<std::string> stufe(const json& wert, std::string_view standard,
                                 const std::array<std::string_view, N>& stufen) {
  // Absent and wrong are kept apart: null gives the default, while a value of another type or
  // outside the list gives nullopt, which the caller rejects.
  if (wert.is_null()) return std::string(standard);
  if (!wert.is_string()) return std::nullopt;
  const std::string& text = wert.get_ref<const std::string&>();
  if (std::find(stufen.begin(), stufen.end(), text) == stufen.end()) return std::nullopt;
  return text;
}

// The checked title: none for an absent or blank one; a fault gives false.
bool titel_pruefen(const json& wert, std::optional<std::string>& titel) {
  if (wert.is_null()) return true;
  if (!wert.is_string()) return false;
  const std::string& text = wert.get_ref<const std::string&>();
  // The length limit counts characters before trimming, so surrounding blanks use it up too.
  if (!ist_gueltiges_utf8(text) || anzahl_zeichen_utf8(text) > MUSIK_EIGEN_TITEL_MAX || hat_steuerzeichen_utf8(text))
    return false;
  const std::string_view getrimmt = unicode_trimmen(text);
  // A title of blanks only is no fault; it leaves titel unset, just like an absent one.
  if (!getrimmt.empty()) titel = std::string(getrimmt);
  return true;
}

json credit_fuer(const std::optional<std::string>& titel) {
  json credit = json::object();
  // Sets all credit fields to null first, so each key is present even where an own import has no
  // value for it. With the title "Abend" the text becomes "Musik: Abend"; without a title the text
  // stays null and the credit is marked as suppressed.
  for (const std::string_view feld : render::CREDIT_FELDER) credit[std::string(feld)] = nullptr;
  credit["titel"] = oder_null(titel);
  credit["credit_text"] = titel ? json("Musik: " + *titel) : json(nullptr);
  credit["nennung_unterdrueckt"] = !titel;
  return credit;
}

}  // namespace

bool ist_rechte_zeit(std::string_view text) {
  static const std::regex MUSTER(
      R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}(:[0-9]{2}(\.[0-9]{1,6})?)?(Z|[+-][0-9]{2}:[0-9]{2})?)");
  // The length test comes first, so overlong text never reaches the regex. Seconds, fraction and
  // zone are optional, but a fraction needs seconds before it.
  return text.size() <= RECHTE_ZEIT_MAX && std::regex_match(text.begin(), text.end(), MUSTER);
}

std::variant<EigeneMusikAngaben, std::string> musik_eigen_angaben(const json& musik, const fs::path& ordner) {
  const json& sha = mitglied(musik, "sha256");
  const std::optional<json> gespeichert =
      sha.is_string() ? gespeicherte_musik(ordner, sha.get_ref<const std::string&>()) : std::nullopt;
  if (!gespeichert) return std::string(CODE_MUSIK_EIGEN_FEHLT);
  const std::string sha_text = sha.get<std::string>();
  const double dauer_s = gespeichert->at("dauer").get<double>();

  const json& start = mitglied(musik, "start_s");
  if (!start.is_null() && !start.is_number()) return std::string(CODE_MUSIK_UNGUELTIG);
  const double start_s = start.is_null() ? 0.0 : start.get<double>();
  // At least one second of music must remain: with a length of 180 s, the start may be 0 to 179.
  // Written as a negated range so that NaN is refused as well.
  if (!(start_s >= 0.0 && start_s <= std::max(0.0, dauer_s - 1.0))) return std::string(CODE_MUSIK_UNGUELTIG);

  std::optional<std::string> titel;
  if (!titel_pruefen(mitglied(musik, "titel"), titel)) return std::string(CODE_MUSIK_UNGUELTIG);
  const json& rechte = mitglied(musik, "rechte_bestaetigt_am");
  if (!rechte.is_string() || !ist_rechte_zeit(rechte.get_ref<const std::string&>()))
    return std::string(CODE_MUSIK_UNGUELTIG);
  const auto ducking = stufe(mitglied(musik, "ducking"), szenen::DUCKING_STANDARD, szenen::DUCKING_STUFEN);
  const auto original = stufe(mitglied(musik, "original"), szenen::ORIGINAL_STANDARD, szenen::ORIGINAL_STUFEN);
  if (!ducking || !original) return std::string(CODE_MUSIK_UNGUELTIG);

  // Unlike ducking and original, a value that is no string is not refused but replaced by "tor"
  // below.
  const json& art = mitglied(musik, "art");
  json objekt = {
      {"trackId", "eigen"},
      {"analyse", {{"lufs", mitglied(*gespeichert, "lufs")}, {"true_peak_dbtp", mitglied(*gespeichert, "true_peak_dbtp")}}},
      {"credit", credit_fuer(titel)},
      {"track",
       {{"id", "eigen"}, {"titel", oder_null(titel)}, {"kuenstler", nullptr}, {"dauer_sek", dauer_s}, {"bpm", nullptr}}},
      {"art", art.is_string() ? art : json("tor")},
      {"ducking", *ducking},
      {"original", *original},
      {"sync", {{"ziel", "aus"}, {"spielraum", "normal"}}},
      {"eigen",
       {{"sha256", sha_text},
        {"dateiname", mitglied(*gespeichert, "dateiname")},
        {"dauer", dauer_s},
        {"start_s", start_s},
        {"titel", oder_null(titel)},
        {"rechte_bestaetigt_am", rechte}}},
  };
  return EigeneMusikAngaben{std::move(objekt), musik_datei(ordner, sha_text)};
}

// Reads the file only when called, so a file removed since the settings were checked shows up here
// as a RenderFehler. The bytes are moved into shared, constant storage, which spares a copy of the
// whole file.
MusikBytes EigeneMusikVorladung::warte() const {
  auto bytes = datei_lesen(datei_.string());
  if (!bytes) throw ffmpeg::RenderFehler(CODE_NICHT_GELADEN, "Die eigene Musikdatei ließ sich nicht lesen.");
  return std::make_shared<const std::string>(std::move(*bytes));
}

}  // namespace fieldreel::musik
