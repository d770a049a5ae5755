/*
 * Validates the music part of a request and fills in defaults, all or nothing: a failed check
 * yields nullopt without saying which one it was. musik_angaben_pruefen runs its checks first,
 * including sync_pruefen for the nested sync object, and only then copies the input and overwrites
 * the checked members. Where a choice has a default, a missing or null value takes it, but an
 * unknown value is refused, not replaced.
 */
#include "jobs/musik_angaben.hpp"

#include <algorithm>

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "jobs/anfrage_text.hpp"
#include "music/musik_quelle.hpp"
#include "render/anfrage_form.hpp"
#include "scenes/musik_config.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

namespace {

// Compares exactly, including case, and returns an owned copy. Null is refused like any other
// non-text, so callers must apply their default before calling.
template <typename Liste>
std::optional<std::string> aus_liste(const Liste& liste, const json& wert) {
  if (!wert.is_string()) return std::nullopt;
  const auto& text = wert.get_ref<const std::string&>();
  for (const auto& eintrag : liste)
    if (text == eintrag) return text;
  return std::nullopt;
}

}  // namespace

HandlerAntwort musik_ungueltig() {
  return handler_fehler(400, "Die Musik-Angaben sind unvollständig.", "musik_ungueltig");
}

std::optional<json> sync_pruefen(const json& sync) {
  if (!sync.is_null() && !sync.is_object()) return std::nullopt;
  const json& ziel_wert = mitglied(sync, "ziel");
  const json& spielraum_wert = mitglied(sync, "spielraum");
  const auto ziel = ziel_wert.is_null() ? std::optional<std::string>("takt") : aus_liste(szenen::ZIELE, ziel_wert);
  // Stays empty when the value is neither null nor a known name, which the test below turns into a
  // refusal. The entries of SPIELRAEUME are records with a name, so aus_liste does not fit them.
  std::optional<std::string> spielraum;
  if (spielraum_wert.is_null()) {
    spielraum = "normal";
  } else if (spielraum_wert.is_string()) {
    for (const auto& eintrag : szenen::SPIELRAEUME)
      if (spielraum_wert.get_ref<const std::string&>() == eintrag.name) spielraum = std::string(eintrag.name);
  }
  if (!ziel || !spielraum) return std::nullopt;
  json ergebnis{{"ziel", *ziel}, {"spielraum", *spielraum}};
  // The returned configuration is discarded; the call only shows whether konfig accepts the pair.
  try {
    szenen::konfig(ergebnis);
  } catch (const szenen::SzenenFehler&) {
    return std::nullopt;
  }
  return ergebnis;
}

std::optional<json> musik_angaben_pruefen(const json& musik, std::string_view host_endung) {
  if (!musik.is_object()) return std::nullopt;
  const json& quelle = mitglied(musik, "quelle");
  if (quelle.is_string() && quelle == "eigen") return std::nullopt;
  const json& track = mitglied(musik, "trackId");
  if (!render::ist_uuid_wert(track)) return std::nullopt;
  const auto gepruefte_quelle = musik::quelle_pruefen(quelle, host_endung);
  if (!std::holds_alternative<musik::MusikQuelle>(gepruefte_quelle)) return std::nullopt;
  if (!mitglied(musik, "analyse").is_object()) return std::nullopt;
  const json& credit = mitglied(musik, "credit");
  if (!credit.is_object()) return std::nullopt;
  const json& unterdrueckt = mitglied(credit, "nennung_unterdrueckt");
  const json& credit_text = mitglied(credit, "credit_text");
  // Either a real boolean true that suppresses the credit or a credit text with a visible
  // character is enough. The text "true" in the flag does not count, so a blank credit text beside
  // it is refused.
  const bool nennung_da = (unterdrueckt.is_boolean() && unterdrueckt.get<bool>()) ||
                          (credit_text.is_string() && hat_sichtbares_zeichen(credit_text.get_ref<const std::string&>()));
  if (!nennung_da) return std::nullopt;
  const json& ducking_wert = mitglied(musik, "ducking");
  const auto ducking = ducking_wert.is_null() ? std::optional<std::string>(std::string(szenen::DUCKING_STANDARD))
                                              : aus_liste(szenen::DUCKING_STUFEN, ducking_wert);
  if (!ducking) return std::nullopt;
  const json& original_wert = mitglied(musik, "original");
  const auto original = original_wert.is_null() ? std::optional<std::string>(std::string(szenen::ORIGINAL_STANDARD))
                                                : aus_liste(szenen::ORIGINAL_STUFEN, original_wert);
  if (!original) return std::nullopt;
  auto sync = sync_pruefen(mitglied(musik, "sync"));
  if (!sync) return std::nullopt;

  // Members not overwritten below, such as `analyse`, `credit` and unknown keys, pass through
  // unchanged, whereas sync_pruefen builds a fresh object.
  json ergebnis = musik;
  ergebnis["trackId"] = klein(track.get_ref<const std::string&>());
  ergebnis["quelle"] = musik::quelle_json(std::get<musik::MusikQuelle>(gepruefte_quelle));
  ergebnis["ducking"] = *ducking;
  ergebnis["original"] = *original;
  ergebnis["sync"] = *std::move(sync);
  return ergebnis;
}

}  // namespace fieldreel::jobs
