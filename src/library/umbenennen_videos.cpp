/*
 * Renames a recording and its upload versions together, so that they keep sharing one stem. The
 * handler reduces the sent file name to its canonical stem, collects the folder's files with that
 * stem, and exchanges the stem in each name while keeping the rest. The whole plan is checked for
 * length and collisions before the first file is touched, then run as a unit. Only after it
 * succeeds is the optional callback told of the new names, and the answer lists each pair.
 */
#include <algorithm>
#include <exception>

#include "common/dateinamen.hpp"
#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "library/dateiname.hpp"
#include "library/namen.hpp"
#include "library/umbenennen.hpp"
#include "library/umbenennen_schritte.hpp"
#include "library/umbenennen_vermerk.hpp"
#include "platform/datei.hpp"

namespace fieldreel::library {

namespace {

constexpr const char* VIDEO_NICHT_GEFUNDEN = "Video nicht gefunden.";
constexpr const char* HD_ENDUNG_RESERVIERT =
    "Namen, die auf \"_HD\" oder \"_HD (Zahl)\" enden, sind den Upload-Fassungen vorbehalten.";

// The new stem from the text the coach typed: trimmed, its last path component,
// without a video extension the coach may have typed along, trimmed again.
std::string neuer_stamm(const std::string& eingabe) {
  std::string_view text = letzte_pfadkomponente(unicode_trimmen(eingabe));
  // The second trim is needed for text such as "Spiel .mp4", which leaves "Spiel " once the
  // extension is gone.
  return std::string(unicode_trimmen(ohne_video_endung(text)));
}

// The recording and all its upload versions: the video files of the folder whose
// canonical stem is stamm, in name order. Working files never match.
std::vector<std::string> zugehoerige_dateien(const fs::path& ordner, const std::vector<std::string>& eintraege,
                                             const std::string& stamm) {
  std::vector<std::string> namen;
  for (const std::string& name : eintraege) {
    if (!ist_aufnahme_name(name) || kanonischer_stamm(name) != stamm) continue;
    std::error_code fehler;
    if (!fs::is_regular_file(ordner / name, fehler)) continue;
    namen.push_back(name);
  }
  // A directory listing has no fixed order; sorting makes the order of the plan and of the answer
  // repeatable.
  std::sort(namen.begin(), namen.end());
  return namen;
}

}  // namespace

HandlerAntwort videos_umbenennen(const nlohmann::json& koerper, const Orte& orte, platform::Belegungen& belegungen,
                                 const FassungenUmbenennen& fassungen_umbenennen) {
  return videos_umbenennen(koerper, orte, belegungen, fassungen_umbenennen, platform::umbenennen_ohne_ersetzen);
}

HandlerAntwort videos_umbenennen(const nlohmann::json& koerper, const Orte& orte, platform::Belegungen& belegungen,
                                 const FassungenUmbenennen& fassungen_umbenennen, const Umbenenner& umbenenner) {
  if (!koerper.is_object()) return handler_fehler(400, UNGUELTIGES_JSON);
  const auto gesendet = gesendeter_dateiname(text_feld(koerper, "file"));
  if (!gesendet) return handler_fehler(404, VIDEO_NICHT_GEFUNDEN);
  const std::string& alter_name = *gesendet;

  const std::string stamm_neu = neuer_stamm(text_feld(koerper, "newName"));
  // A message from the check means the stem is refused, and it goes to the client as it is.
  if (auto meldung = pruefe_dateiname(stamm_neu)) return handler_fehler(400, *meldung);
  // "Neu_HD" would make the recording pass for the upload version of "Neu".
  if (ist_upload_fassung_name(stamm_neu + ".mp4")) return handler_fehler(400, HD_ENDUNG_RESERVIERT);

  // Any member of the group may be sent: "Spiel_HD.mp4" and "Spiel.mp4" both lead to the stem
  // "Spiel", and the whole group is renamed.
  const std::string stamm_alt = kanonischer_stamm(alter_name);
  // An unchanged stem counts as success with nothing renamed. This is answered before the folder
  // is read, so it does not show that the file exists.
  if (stamm_neu == stamm_alt) return HandlerAntwort{200, {{"ok", true}, {"renamed", nlohmann::json::array()}}};

  const fs::path ordner = orte.get_videos_dir();
  const std::vector<std::string> eintraege = ordner_eintraege(ordner);
  const std::vector<std::string> dateien = zugehoerige_dateien(ordner, eintraege, stamm_alt);
  // The sent file is not looked up by itself; what matters is whether a regular file with its stem
  // is there.
  if (dateien.empty()) return handler_fehler(404, VIDEO_NICHT_GEFUNDEN);

  Umbenennungen plan;
  // Relies on the canonical stem being the beginning of each name. With "Spiel" as old stem and
  // "Neu" as new one, "Spiel_HD.mp4" gives "_HD.mp4" from position 5 and so becomes "Neu_HD.mp4".
  for (const std::string& alt : dateien) plan.emplace_back(alt, stamm_neu + alt.substr(stamm_alt.size()));
  for (const auto& [alt, neu] : plan) {
    if (!passt_in_namensgrenze(neu)) return handler_fehler(400, NAME_ZU_LANG_BYTES);
  }
  // Every new name is tested against the listing taken earlier, so a collision of one upload
  // version refuses the whole request while all files still have their old names.
  for (const auto& [alt, neu] : plan) {
    if (kollidiert(ordner, eintraege, alt, neu)) return existiert_bereits(neu);
  }

  if (auto fehler = plan_ausfuehren_wenn_frei(ordner, plan, umbenenner, "Videos", belegungen)) return *fehler;

  if (fassungen_umbenennen) {
    // The files already have their new names here, so an exception from the callback is logged and
    // the answer still reports success.
    try {
      fassungen_umbenennen(plan);
    } catch (const std::exception& fehler) {
      protokoll(std::string("Videos: Upload-Fassungen nicht nachgezogen: ") + fehler.what());
    }
  }

  nlohmann::json umbenannt = nlohmann::json::array();
  const std::string praefix(VIDEOS_PRAEFIX);
  for (const auto& [alt, neu] : plan) umbenannt.push_back({{"from", praefix + alt}, {"to", praefix + neu}});
  return HandlerAntwort{200,
                        {{"ok", true},
                         {"renamed", std::move(umbenannt)},
                         {"canonicalFrom", praefix + stamm_alt + ".mp4"},
                         {"canonicalTo", praefix + stamm_neu + ".mp4"}}};
}

}  // namespace fieldreel::library
