/*
 * Builds one JSON object from the scene, music and upload constants, so a changed value reaches
 * the answer without an edit here.
 */
#include "render/konstanten_antwort.hpp"

#include <string>

#include "scenes/konstanten.hpp"
#include "scenes/musik_config.hpp"

namespace fieldreel::render {

nlohmann::json konstanten() {
  // The cast makes the scene length a JSON integer, and the two music texts are stored as
  // std::string copies.
  return nlohmann::json{
      {"szeneStandardlaenge", static_cast<int>(szenen::SZENE_STANDARDLAENGE)},
      {"torZaehltVorEndeS", szenen::TOR_ZAEHLT_VOR_ENDE},
      {"liveVorlaufS", szenen::LIVE_VORLAUF_S},
      {"liveNachlaufS", szenen::LIVE_NACHLAUF_S},
      {"liveTippVersatzS", szenen::LIVE_TIPP_VERSATZ_S},
      {"geometrieToleranzS", szenen::GEOMETRIE_TOLERANZ_S},
      {"uploadMaxHoehe", UPLOAD_MAX_HOEHE},
      {"musikZielStandard", szenen::STANDARD.ziel},
      {"musikSpielraumStandard", szenen::STANDARD.spielraum},
      {"musikDuckingStandard", std::string(szenen::DUCKING_STANDARD)},
      {"musikOriginalStandard", std::string(szenen::ORIGINAL_STANDARD)},
  };
}

}  // namespace fieldreel::render
