/*
 * Turns the photo and logo paths in a render request into resolved real paths, or answers with the
 * first error. A path is resolved before it is compared with the equally resolved cache folder, so
 * the comparison sees where links and ".." really lead. Both checks change the request in place:
 * the photo check swaps in its whole result at the end, the sponsor check writes logo by logo. A
 * request without the part in question passes unchanged.
 */
#include "jobs/bereitlage_pruefung.hpp"


#include "common/json_zugriff.hpp"
#include "common/pfad.hpp"
#include "common/datei.hpp"
#include "common/text.hpp"
#include "library/bild_art.hpp"
#include "jobs/anfrage_text.hpp"
#include "render/anfrage_form.hpp"

namespace fieldreel::jobs {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The real path (links and relative parts resolved), also of a path that does not exist.
std::optional<fs::path> echter_pfad(const fs::path& pfad) {
  std::error_code fehler;
  const fs::path absolut = fs::absolute(pfad, fehler);
  if (fehler) return std::nullopt;
  fs::path echt = fs::weakly_canonical(absolut, fehler);
  if (fehler) return std::nullopt;
  // A trailing slash leaves an empty last component: "/cache/logos/" becomes "/cache/logos" here.
  // Without this the folder would not equal the parent path of a file inside it.
  if (echt.filename().empty() && echt.has_parent_path() && echt != echt.root_path()) echt = echt.parent_path();
  return echt;
}

bool ist_datei(const fs::path& pfad) {
  std::error_code fehler;
  return fs::is_regular_file(pfad, fehler);
}

std::optional<fs::path> bereitgelegtes_foto(const json& eintrag, const std::string& id, const fs::path& ordner_echt) {
  if (!eintrag.is_string()) return std::nullopt;
  const auto& text = eintrag.get_ref<const std::string&>();
  // A NUL would end the path early in the system calls, so the name tested and the file opened
  // could differ.
  if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
  auto echt = echter_pfad(text);
  if (!echt || !liegt_unter(*echt, ordner_echt)) return std::nullopt;
  if (!gleich_ohne_gross_klein(echt->filename().string(), id + ".jpg")) return std::nullopt;
  // Place and name are settled before the file's content is read.
  if (!ist_datei(*echt) || !datei_anfang(*echt, library::JPEG_KENNUNG.size()).starts_with(library::JPEG_KENNUNG))
    return std::nullopt;
  return echt;
}

HandlerAntwort sponsor_ungueltig() {
  return handler_fehler(400, "Die Sponsor-Angaben sind ungültig.", "sponsor_ungueltig");
}

bool platz_gueltig(const json& platz) {
  if (!platz.is_object()) return false;
  const json& name = mitglied(platz, "name");
  if (!name.is_null()) {
    if (!name.is_string()) return false;
    // Trimmed for counting only, so a name of blanks counts 0 and is refused, while the request
    // keeps the text as sent. A null name passes.
    const std::size_t laenge = zeichen(trimmen_unicode(name.get_ref<const std::string&>()));
    if (laenge < 1 || laenge > SPONSOR_NAME_MAX) return false;
  }
  const json& textzeile = mitglied(platz, "textzeile");
  // Unlike the name, the text line is counted untrimmed and may be empty.
  if (!textzeile.is_null() && !(textzeile.is_string() && zeichen(textzeile.get_ref<const std::string&>()) <= SPONSOR_TEXTZEILE_MAX))
    return false;
  const json& logo = mitglied(platz, "logo");
  if (!logo.is_null() && !ist_nicht_leerer_text(logo)) return false;
  return true;
}

}  // namespace

std::optional<HandlerAntwort> fotos_pfade_pruefen(json& anfrage, const fs::path& fotos_ordner) {
  if (!anfrage.is_object()) return std::nullopt;
  const auto fotos_it = anfrage.find("fotos");
  if (fotos_it == anfrage.end() || !fotos_it->is_object()) return std::nullopt;
  json& fotos = *fotos_it;
  const auto ids = render::gewaehlte_foto_ids(fotos);
  json gepruefte = json::object();
  if (!ids.empty()) {
    const json& pfade = mitglied(fotos, "pfade");
    const auto ordner_echt = echter_pfad(fotos_ordner);
    for (const auto& id : ids) {
      std::optional<fs::path> echt;
      // If the cache folder cannot be resolved, echt stays empty and the first chosen photo is
      // answered as missing.
      if (ordner_echt) echt = bereitgelegtes_foto(mitglied(pfade, id), id, *ordner_echt);
      if (!echt) {
        HandlerAntwort antwort = handler_fehler(
            400, "Ein Foto ist nicht bereitgelegt – bitte den Zusammenschnitt neu starten.", "foto_fehlt");
        antwort.koerper["foto"] = id;
        return antwort;
      }
      std::error_code ignoriert;
      fs::last_write_time(*echt, fs::file_time_type::clock::now(), ignoriert);
      gepruefte[id] = echt->string();
    }
  }
  // Reached only when no chosen photo has failed; after an error fotos.pfade is still as it was
  // sent.
  fotos["pfade"] = std::move(gepruefte);
  return std::nullopt;
}

std::optional<HandlerAntwort> sponsor_pfade_pruefen(json& anfrage, const fs::path& sponsoren_ordner,
                                                    std::optional<fs::path>* logo_ordner) {
  if (!anfrage.is_object()) return std::nullopt;
  const auto sponsor_it = anfrage.find("sponsor");
  if (sponsor_it == anfrage.end() || sponsor_it->is_null()) return std::nullopt;
  if (!sponsor_it->is_object()) return sponsor_ungueltig();
  json& sponsor = *sponsor_it;
  const auto plaetze = render::sponsor_plaetze(sponsor);
  // The form of the places is checked before the first logo path. A malformed later place
  // therefore wins over a missing logo in an earlier one, and the loop below can rely on a present
  // logo being text.
  for (const auto& platz : plaetze)
    if (!platz_gueltig(sponsor[platz])) return sponsor_ungueltig();
  if (plaetze.empty()) return std::nullopt;

  const auto ordner_echt = echter_pfad(sponsoren_ordner);
  for (const auto& platz : plaetze) {
    json& eintrag = sponsor[platz];
    if (!ist_vorhanden(eintrag, "logo")) continue;
    const auto& logo = eintrag["logo"].get_ref<const std::string&>();
    std::optional<fs::path> echt;
    if (ordner_echt && logo.find('\0') == std::string::npos) echt = echter_pfad(logo);
    // The parent must equal the folder itself, so a logo in a subfolder fails. echt is only set
    // when ordner_echt is, which makes the dereference valid.
    const bool passt = echt && echt->parent_path() == *ordner_echt &&
                       gleich_ohne_gross_klein(echt->extension().string(), ".png") &&
                       ist_uuid_text(echt->stem().string()) && ist_datei(*echt) &&
                       library::ist_zeichenbares_logo(datei_anfang(*echt, library::PNG_KOPF_BYTES));
    if (!passt) {
      HandlerAntwort antwort = handler_fehler(
          400, "Ein Sponsor-Logo ist nicht bereitgelegt – bitte den Zusammenschnitt neu starten.",
          "sponsor_logo_fehlt");
      antwort.koerper["platz"] = platz;
      return antwort;
    }
    eintrag["logo"] = echt->string();
  }
  // Set even when the places name no logo; without places or after an error the caller's value
  // stays untouched.
  if (logo_ordner && ordner_echt) *logo_ordner = *ordner_echt;
  return std::nullopt;
}

}  // namespace fieldreel::jobs
