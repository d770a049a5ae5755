#pragma once
// The failure codes of music (ffmpeg::RenderFehler::code), from loading the
// track to planning the cuts; the job list and the page read them.

namespace fieldreel::musik {

inline constexpr const char* CODE_MUSIK_NICHT_GELADEN = "musik_nicht_geladen";
inline constexpr const char* CODE_MUSIK_PRUEFSUMME = "musik_pruefsumme";
inline constexpr const char* CODE_MUSIK_URL_ABGELAUFEN = "musik_url_abgelaufen";
inline constexpr const char* CODE_MUSIK_UNVOLLSTAENDIG = "musik_unvollstaendig";
inline constexpr const char* CODE_MUSIK_UNGUELTIG = "musik_ungueltig";
inline constexpr const char* CODE_MUSIK_ZU_KURZ = "musik_zu_kurz";
inline constexpr const char* CODE_MUSIK_PLAN_UNGUELTIG = "musik_plan_ungueltig";
inline constexpr const char* CODE_MUSIK_EIGEN_FEHLT = "musik_eigen_fehlt";

}  // namespace fieldreel::musik
