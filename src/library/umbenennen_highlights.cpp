/*
 * Renames a highlight video together with its companion files, whose names are the video's full
 * name plus a fixed ending. The request is checked step by step, and the first failed check gives
 * the answer. After that, old companions at the new name are cleared away and the video and its
 * existing companions go into one plan. That plan is carried out as a unit through
 * plan_ausfuehren_wenn_frei, so a failed step takes the earlier ones back.
 */
#include "common/dateinamen.hpp"
#include "common/text.hpp"
#include "library/dateiname.hpp"
#include "library/namen.hpp"
#include "library/umbenennen.hpp"
#include "library/umbenennen_schritte.hpp"
#include "library/umbenennen_vermerk.hpp"
#include "platform/datei.hpp"

namespace fieldreel::library {

namespace {

// Removes a companion lying at the new name that does not belong to the video:
// no video has that name (the collision check saw to it), so it describes an
// earlier video. A failure is ignored, and the rename step then refuses to
// replace it.
void veraltete_begleitdatei_entfernen(const fs::path& alt, const fs::path& neu) {
  std::error_code fehler;
  // The status of the entry itself is asked for, so a symbolic link or a folder at the new name is
  // left alone.
  if (!fs::is_regular_file(fs::symlink_status(neu, fehler))) return;
  // Where the volume ignores letter case, "a.mp4" to "A.mp4" makes both companion paths name one
  // file; removing it would lose the very companion that is about to be renamed.
  if (fs::exists(fs::symlink_status(alt, fehler)) && fs::equivalent(alt, neu, fehler)) return;
  fs::remove(neu, fehler);
}

}  // namespace

HandlerAntwort highlights_umbenennen(const nlohmann::json& koerper, const Orte& orte,
                                     platform::Belegungen& belegungen) {
  return highlights_umbenennen_mit_schritt(koerper, orte, belegungen, platform::umbenennen_ohne_ersetzen);
}

HandlerAntwort highlights_umbenennen_mit_schritt(const nlohmann::json& koerper, const Orte& orte,
                                                 platform::Belegungen& belegungen, const Umbenenner& umbenenner) {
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
  if (hat_steuerzeichen(neuer_name)) return handler_fehler(400, NAME_VERBOTENE_ZEICHEN);
  const std::string_view alte_endung = endung(alter_name);
  // The video keeps its extension: for "Tor.mp4", the text "Finale" becomes "Finale.mp4",
  // "Finale.mp4" stays as it is, and "Finale.mov" becomes "Finale.mov.mp4".
  if (!endet_ohne_gross_klein(neuer_name, alte_endung)) neuer_name += alte_endung;
  if (neuer_name.starts_with(RENDER_ARBEITS_PRAEFIX)) {
    return handler_fehler(400, "Namen, die mit \"" + std::string(RENDER_ARBEITS_PRAEFIX) + "\" beginnen, sind reserviert.");
  }
  // The longest companion ending is counted in, because a video name that only just fits would
  // leave no room for its companion's name.
  if (!passt_in_namensgrenze(neuer_name + std::string(LAENGSTE_BEGLEIT_ENDUNG)))
    return handler_fehler(400, NAME_ZU_LANG_BYTES);
  if (kollidiert(ordner, ordner_eintraege(ordner), alter_name, neuer_name)) return existiert_bereits(neuer_name);

  Umbenennungen plan{{alter_name, neuer_name}};
  for (std::string_view begleit : BEGLEIT_ENDUNGEN) {
    const std::string alt = alter_name + std::string(begleit);
    const std::string neu = neuer_name + std::string(begleit);
    veraltete_begleitdatei_entfernen(ordner / alt, ordner / neu);
    std::error_code fehler;
    // Only companions that exist enter the plan, since a step without a source file would fail and
    // undo the whole rename.
    if (fs::exists(fs::symlink_status(ordner / alt, fehler))) plan.emplace_back(alt, neu);
  }
  if (auto fehler = plan_ausfuehren_wenn_frei(ordner, plan, umbenenner, "Highlights", belegungen)) return *fehler;
  return HandlerAntwort{200, {{"ok", true}, {"file", std::string(HIGHLIGHTS_PRAEFIX) + neuer_name}}};
}

}  // namespace fieldreel::library
