/*
 * Turns the sponsor JSON into cleaned card and plate data, card frame counts and a list of ids.
 * sponsor_auswahl handles each place by itself: texts are cleaned, the logo path goes through
 * sponsor_logo, and the logo is resolved before the id because platz_id may fall back on it.
 * sponsor_ids later reads the finished choice, so the dropped places no longer appear there.
 */
#include "render/sponsor_auswahl.hpp"

#include <algorithm>
#include <system_error>

#include "common/datei.hpp"
#include "common/json_zugriff.hpp"
#include "common/pfad.hpp"
#include "common/text.hpp"
#include "library/bild_art.hpp"
#include "library/speicher_laden.hpp"
#include "render/musik_metadaten.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A value that is no string and a text that is empty after cleaning give the same nullopt, so a
// caller has one case to test.
std::optional<std::string> sauberer_text(const json& wert, std::size_t max_zeichen) {
  if (!wert.is_string()) return std::nullopt;
  std::string text = einzeilig(wert.get_ref<const std::string&>(), max_zeichen);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<SponsorLogo> logo_von(const json& platz, const fs::path& logo_ordner) {
  return sponsor_logo(mitglied(platz, "logo"), logo_ordner);
}

// The place's own id when it is a UUID, else its logo's.
std::optional<std::string> platz_id(const json& platz, const std::optional<SponsorLogo>& logo) {
  const json& id = mitglied(platz, "id");
  // Both sources of the id are in lower case; the exact comparison in sponsor_ids needs that to
  // spot duplicates.
  if (id.is_string() && ist_uuid_text(id.get_ref<const std::string&>())) return klein(id.get_ref<const std::string&>());
  if (logo) return logo->id;
  return std::nullopt;
}

// Adding one half before the floor rounds to the nearest frame, halves upwards: 5/2 s at 25 fps is
// 62.5 and gives 63. The lower bound keeps a card from having no frame at a very low rate.
std::int64_t karten_bilder(const szenen::Bruch& dauer_s, const szenen::Bruch& fps) {
  return std::max<std::int64_t>(1, (dauer_s * fps + szenen::Bruch(1, 2)).abgerundet());
}

}  // namespace

std::optional<SponsorLogo> sponsor_logo(const json& pfad_wert, const fs::path& logo_ordner) {
  if (!ist_nicht_leerer_text(pfad_wert)) return std::nullopt;
  const std::string& text = pfad_wert.get_ref<const std::string&>();
  // System calls end a path at a NUL, so the file opened could differ from the one whose ending
  // and stem are checked below.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  const fs::path pfad = normal_absolut(text);
  if (!gleich_ohne_gross_klein(pfad.extension().string(), ".png")) return std::nullopt;
  if (!ist_uuid_text(pfad.stem().string())) return std::nullopt;
  // The whole parent path must match, so a file in a subfolder fails; with an empty logo_ordner no
  // logo passes.
  if (logo_ordner.empty() || pfad.parent_path() != normal_absolut(logo_ordner)) return std::nullopt;
  std::error_code fehler;
  // The error_code overloads report a file that has vanished instead of throwing. file_size
  // returns a meaningless value on failure, so fehler is tested before groesse.
  if (!fs::is_regular_file(pfad, fehler)) return std::nullopt;
  const std::uintmax_t groesse = fs::file_size(pfad, fehler);
  if (fehler || groesse > library::SPONSOR_LOGO_MAX_BYTES) return std::nullopt;
  const std::string kopf = datei_anfang(pfad, library::PNG_KOPF_BYTES);
  if (!library::ist_zeichenbares_logo(kopf)) return std::nullopt;
  const auto masse = library::png_masse(kopf);
  if (!masse) return std::nullopt;
  return SponsorLogo{pfad, klein(pfad.stem().string()), masse->breite_px, masse->hoehe_px};
}

std::optional<SponsorAuswahl> sponsor_auswahl(const json& sponsor, const fs::path& logo_ordner) {
  if (!sponsor.is_object()) return std::nullopt;
  SponsorAuswahl auswahl;
  const json& vorspann = mitglied(sponsor, "vorspann");
  if (vorspann.is_object()) {
    if (auto name = sauberer_text(mitglied(vorspann, "name"), SPONSOR_NAME_MAX)) {
      auto logo = logo_von(vorspann, logo_ordner);
      // Braced initialisers run from left to right: platz_id reads the logo before the last entry
      // moves it away. The move has to stay behind that call.
      auswahl.vorspann = SponsorVorspann{platz_id(vorspann, logo), std::move(*name),
                                         sauberer_text(mitglied(vorspann, "textzeile"), SPONSOR_TEXTZEILE_MAX),
                                         std::move(logo)};
    }
  }
  const json& abspann = mitglied(sponsor, "abspann");
  if (abspann.is_object()) {
    if (auto name = sauberer_text(mitglied(abspann, "name"), SPONSOR_NAME_MAX)) {
      auto logo = logo_von(abspann, logo_ordner);
      auswahl.abspann = SponsorAbspann{platz_id(abspann, logo), std::move(*name), std::move(logo)};
    }
  }
  const json& tafel = mitglied(sponsor, "tafel");
  if (tafel.is_object()) {
    // As with the cards, the id is taken before the logo is moved.
    if (auto logo = logo_von(tafel, logo_ordner)) auswahl.tafel = SponsorTafel{platz_id(tafel, logo), std::move(*logo)};
  }
  if (!auswahl.vorspann && !auswahl.abspann && !auswahl.tafel) return std::nullopt;
  return auswahl;
}

SponsorKartenBilder sponsor_karten_bilder(const szenen::Bruch& fps) {
  return SponsorKartenBilder{karten_bilder(SPONSOR_VORSPANN_S, fps), karten_bilder(SPONSOR_ABSPANN_S, fps)};
}

std::vector<std::string> sponsor_ids(const std::optional<SponsorAuswahl>& auswahl, KartenImVideo karten,
                                     TafelGezeigt tafel) {
  std::vector<std::string> ids;
  if (!auswahl) return ids;
  const auto aufnehmen = [&ids](const std::optional<std::string>& id) {
    // The first occurrence keeps its position: the ids a, b, a give a, b.
    if (id && !id->empty() && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
  };
  if (karten == KartenImVideo::ja) {
    if (auswahl->vorspann) aufnehmen(auswahl->vorspann->id);
    if (auswahl->abspann) aufnehmen(auswahl->abspann->id);
  }
  if (tafel == TafelGezeigt::ja && auswahl->tafel) aufnehmen(auswahl->tafel->id);
  return ids;
}

}  // namespace fieldreel::render
