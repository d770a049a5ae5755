/*
 * Builds the display label of a render job from its request. The file form starts from the
 * recording's name and may add the group; the games form uses the first game's title or the
 * competition's texts, with a fixed word when these are empty. Values that are not text count as
 * empty throughout, so an odd request still gets a label.
 */
#include "jobs/auftrag_label.hpp"

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "jobs/anfrage_text.hpp"
#include "library/namen.hpp"
#include "render/anfrage_form.hpp"
#include "scenes/konstanten.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

namespace {

// The view points into the JSON value, which must outlive it.
std::string_view text_oder_leer(const json& wert) {
  return wert.is_string() ? std::string_view(wert.get_ref<const std::string&>()) : std::string_view();
}

// Whether text is, in full: blanks, 1-2 digits, ".", 1-2 digits, ".", 0 or 2-4 digits, blanks.
bool ist_datum_rest(std::string_view text) {
  text = trimmen_unicode(text);
  std::size_t pos = 0;
  // Reads up to max digits and fails if another digit follows: with 1 to 2 allowed, "12." passes
  // and "123." does not.
  auto ziffern = [&](std::size_t min, std::size_t max) {
    std::size_t n = 0;
    while (pos < text.size() && ist_ziffer(text[pos]) && n < max) ++pos, ++n;
    return n >= min && (pos >= text.size() || !ist_ziffer(text[pos]));
  };
  if (!ziffern(1, 2) || pos >= text.size() || text[pos++] != '.') return false;
  if (!ziffern(1, 2) || pos >= text.size() || text[pos++] != '.') return false;
  // The year may be missing, so "12.5." is a date, as is "12.5.2024", while "12.5.2" fails for its
  // single digit.
  if (pos == text.size()) return true;
  return ziffern(2, 4) && pos == text.size();
}

std::string ohne_datum(std::string_view text) {
  constexpr std::string_view punkt = "\xC2\xB7";  // ·
  // Only the part after the last dot is tested: "A · B · 12.05.2024" becomes "A · B", while "A ·
  // B" stays whole.
  const auto stelle = text.rfind(punkt);
  if (stelle != std::string_view::npos && ist_datum_rest(text.substr(stelle + punkt.size())))
    text = text.substr(0, stelle);
  return std::string(trimmen_unicode(text));
}

}  // namespace

std::string datei_label(std::string_view aufnahme_name, const json& anfrage) {
  std::string label(library::ohne_endung(aufnahme_name));
  const std::string_view group_name = text_oder_leer(mitglied(anfrage, "groupName"));
  const std::string_view group_id = text_oder_leer(mitglied(anfrage, "groupId"));
  // The group is added only when name and id are both given and the id is not the general group.
  if (!group_name.empty() && !group_id.empty() && group_id != szenen::GRUPPE_ALLGEMEIN)
    label += " – " + std::string(group_name);
  return label;
}

std::string spiele_label(const json& anfrage) {
  const json& umfang = mitglied(anfrage, "umfang");
  if (umfang.is_string() && umfang == "spiel") {
    const json& spiele = mitglied(anfrage, "spiele");
    // A missing or empty list falls back to an empty object, which leads to "Spiel" below. The
    // reference keeps the temporary value alive until the block ends.
    const json& erstes = spiele.is_array() && !spiele.empty() ? spiele.front() : json::object();
    const std::string label = ohne_datum(trimmen_unicode(text_oder_leer(mitglied(mitglied(erstes, "titel"), "unten"))));
    return label.empty() ? "Spiel" : label;
  }
  const std::string_view oben = trimmen_unicode(text_oder_leer(mitglied(anfrage, "titelOben")));
  const std::string_view gruppe = trimmen_unicode(text_oder_leer(mitglied(anfrage, "groupName")));
  // "Liga" and "U12" give "Liga – U12"; if one is blank, the other stands alone.
  if (!oben.empty() && !gruppe.empty()) return std::string(oben) + " – " + std::string(gruppe);
  if (!oben.empty()) return std::string(oben);
  if (!gruppe.empty()) return std::string(gruppe);
  return "Wettbewerb";
}

std::string auftrag_label(const json& anfrage, std::string_view aufnahme_name) {
  if (!render::ist_spiele_form(anfrage)) return datei_label(aufnahme_name, anfrage);
  std::string label = spiele_label(anfrage);
  // The prefix goes on last, so it also precedes the fallback words; file-form labels never
  // receive it.
  if (render::ist_persoenlich(anfrage)) label = std::string(PERSOENLICH_PRAEFIX) + label;
  return label;
}

}  // namespace fieldreel::jobs
