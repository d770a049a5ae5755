#include "common/dateinamen.hpp"
#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "library/dateiname.hpp"
#include "library/namen.hpp"
#include "library/umbenennen.hpp"
#include "library/umbenennen_schritte.hpp"
#include "platform/datei.hpp"

namespace fieldreel::library {

namespace {

std::error_code ersetzend_umbenennen(const fs::path& alt, const fs::path& neu) {
  std::error_code fehler;
  fs::rename(alt, neu, fehler);
  return fehler;
}

bool endet_ohne_gross_klein(std::string_view name, std::string_view ende) {
  return name.size() >= ende.size() && gleich_ohne_gross_klein(name.substr(name.size() - ende.size()), ende);
}

}  // namespace

HandlerAntwort highlights_umbenennen(const nlohmann::json& koerper, const Orte& orte) {
  if (!koerper.is_object()) return handler_fehler(400, UNGUELTIGES_JSON);
  const std::string file = text_feld(koerper, "file");
  const auto gesendet = gesendeter_dateiname(file);
  const fs::path ordner = orte.get_highlights_dir();
  std::error_code pruef_fehler;
  if (!gesendet || !fs::is_regular_file(ordner / *gesendet, pruef_fehler)) {
    return handler_fehler(404, "Highlight-Video nicht gefunden: " + file);
  }
  const std::string& alter_name = *gesendet;

  std::string neuer_name(letzte_pfadkomponente(unicode_trimmen(text_feld(koerper, "newName"))));
  if (neuer_name.empty()) return handler_fehler(400, NAME_LEER);
  if (neuer_name.find('\0') != std::string::npos) return handler_fehler(400, NAME_VERBOTENE_ZEICHEN);
  const std::string_view alte_endung = endung(alter_name);
  if (!endet_ohne_gross_klein(neuer_name, alte_endung)) neuer_name += alte_endung;
  if (neuer_name.starts_with(RENDER_ARBEITS_PRAEFIX)) {
    return handler_fehler(400, "Namen, die mit \"" + std::string(RENDER_ARBEITS_PRAEFIX) + "\" beginnen, sind reserviert.");
  }
  if (!passt_in_namensgrenze(neuer_name + std::string(LAENGSTE_BEGLEIT_ENDUNG)))
    return handler_fehler(400, NAME_ZU_LANG_BYTES);
  if (kollidiert(ordner, ordner_eintraege(ordner), alter_name, neuer_name)) return existiert_bereits(neuer_name);

  const fs::path video_alt = ordner / alter_name;
  const fs::path video_neu = ordner / neuer_name;
  if (const std::error_code fehler = platform::umbenennen_ohne_ersetzen(video_alt, video_neu)) {
    protokoll("Highlights: Umbenennen fehlgeschlagen: " + alter_name + ": " + utf8_sicher(fehler.message()));
    return umbenennen_fehler(fehler);
  }

  std::vector<std::pair<fs::path, fs::path>> verschoben;
  for (std::string_view begleit : BEGLEIT_ENDUNGEN) {
    const fs::path alt = ordner / (alter_name + std::string(begleit));
    const fs::path neu = ordner / (neuer_name + std::string(begleit));
    std::error_code fehler;
    if (!fs::exists(alt, fehler)) {
      if (fs::is_regular_file(neu, fehler)) fs::remove(neu, fehler);  // stale companion of an earlier video
      continue;
    }
    fehler = ersetzend_umbenennen(alt, neu);
    if (fehler) {
      protokoll("Highlights: Begleitdatei nicht umbenannt: " + alt.filename().string() + ": " +
                utf8_sicher(fehler.message()));
      for (auto schritt = verschoben.rbegin(); schritt != verschoben.rend(); ++schritt) {
        ersetzend_umbenennen(schritt->second, schritt->first);
      }
      platform::umbenennen_ohne_ersetzen(video_neu, video_alt);
      return umbenennen_fehler(fehler);
    }
    verschoben.emplace_back(alt, neu);
  }
  return HandlerAntwort{200, {{"ok", true}, {"file", std::string(HIGHLIGHTS_PRAEFIX) + neuer_name}}};
}

}  // namespace fieldreel::library
