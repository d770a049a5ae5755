#pragma once
// The beat-sync planner: decides, before anything is rendered, which source
// frames each section uses and at which music time the video starts, so that
// cuts fall on downbeats or beats, one strong key moment lands on a musical
// highlight and no boundary moves more than the settings allow. Pure: no
// input or output, no state; thread-safe. The same input gives the same plan,
// byte for byte.
//
// Failures: a broken scenes object or refused settings fail with
// szenen::SzenenFehler (the scene format's texts, or konfig's); a bad analysis
// or music length never fails but gives an invalid plan.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "music/plan_objekt.hpp"
#include "scenes/szenen_objekt.hpp"

namespace fieldreel::musik {

// The plan for library music. einstellungen: overrides for szenen::konfig or a
// complete settings object (null = defaults). ereignisse: the sound events in
// source time (objects with `von`, `bis`, `art`); only "pfiff", and with
// moment_per_ton also "pegel", are read; anything else is ignored.
MusikPlan plane(const szenen::SzenenObjekt& szenen, const nlohmann::json& analyse, const nlohmann::json& einstellungen,
                const nlohmann::json& ereignisse);

// The plan for own music of dauer_s seconds started at start_s: no grid, no
// anchor; the music fades out at the video's end or earlier when the song
// ends first. A length or start that is no number with dauer_s > 0 and
// 0 ≤ start_s < dauer_s gives an invalid plan "zu_kurz".
MusikPlan plane_eigen(const szenen::SzenenObjekt& szenen, const nlohmann::json& dauer_s, const nlohmann::json& start_s,
                      const nlohmann::json& einstellungen);

// The coarse preview of one track of the music list.
struct Machbarkeit {
  std::string ergebnis;  // one of MACHBARKEIT
  double abdeckung = 0;  // rounded down to 3 decimals
  std::optional<std::string> anker_art;
  std::optional<std::string> anker_quelle;

  nlohmann::json als_json() const;
};

// The preview for a track entry (`dauer_sek`, `musik_ende`, `musik_anfang`,
// `hat_schluss`, `hoehepunkte`): no grid, boundaries unchanged. Fails with
// SzenenFehler code "eintrag_ungueltig" when the entry is no object ("Eintrag
// muss ein Objekt sein.") or has no number above 0 as `dauer_sek` ("eintrag
// ohne gueltige dauer_sek."), and as plane on broken scenes or settings.
Machbarkeit machbarkeit(const szenen::SzenenObjekt& szenen, const nlohmann::json& eintrag,
                        const nlohmann::json& einstellungen);

}  // namespace fieldreel::musik
