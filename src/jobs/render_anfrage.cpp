/*
 * Turns the body of a render request into a RenderAuftrag, or into the answer of the first check
 * that fails. The text entry parses and hands the value to the JSON entry, which works on its own
 * copy of the body. Recordings, sponsor logos and music are checked in that order, and the music
 * step replaces its part of the copy with the checked one. The label and the render's reading of
 * the request come last, because both are taken from the finished copy.
 */
#include "jobs/render_anfrage.hpp"

#include <array>
#include <cstdio>
#include <random>

#include "common/json_lesen.hpp"
#include "jobs/anfrage_text.hpp"
#include "jobs/auftrag_label.hpp"
#include "jobs/bereitlage_pruefung.hpp"
#include "jobs/musik_angaben.hpp"
#include "jobs/spiele_form.hpp"
#include "music/eigene_musik_angaben.hpp"
#include "render/anfrage_form.hpp"

namespace fieldreel::jobs {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

HandlerAntwort ungueltiges_json() { return handler_fehler(400, UNGUELTIGES_JSON); }

// The refusal of a request part this build cannot render, or nothing.
std::optional<HandlerAntwort> nicht_verfuegbar(const RenderAuftrag& auftrag, const Faehigkeiten& faehig) {
  if (auftrag.musik != MusikArt::ohne && !faehig.musik)
    return handler_fehler(400, "Musik im Zusammenschnitt kann diese Version noch nicht mischen.",
                          CODE_MUSIK_NICHT_VERFUEGBAR);
  return std::nullopt;
}

}  // namespace

std::string neue_job_id() {
  // One engine per thread, seeded at the thread's first call, so concurrent callers need no lock.
  static thread_local std::mt19937_64 zufall{std::random_device{}()};
  std::array<unsigned char, 16> bytes{};
  // Two 64-bit draws fill the 16 bytes: i is 0, then 8, and each draw is split lowest byte first.
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t wert = zufall();
    for (std::size_t k = 0; k < 8; ++k) bytes[i + k] = static_cast<unsigned char>(wert >> (8 * k));
  }
  // The upper half of byte 6 carries the version, the lower half stays random: 0xAB becomes 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  // The top two bits of byte 8 are the UUID variant, binary 10: 0xFF becomes 0xBF, and the fourth
  // group starts with 8, 9, a or b.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 hyphens and the closing NUL.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::variant<RenderAuftrag, HandlerAntwort> pruefe_render_anfrage(const json& koerper, const Orte& orte,
                                                                  const Faehigkeiten& faehig,
                                                                  std::string_view host_endung) {
  if (!koerper.is_object()) return ungueltiges_json();
  RenderAuftrag auftrag;
  auftrag.anfrage = koerper;
  // Refers into the job, so the writes below change the stored request while koerper stays as it
  // was sent.
  json& anfrage = auftrag.anfrage;
  const fs::path videos = orte.get_videos_dir();
  std::string aufnahme_name;

  if (render::ist_spiele_form(anfrage)) {
    auftrag.form = AnfrageForm::spiele;
    auto pfade = spiele_form_pruefen(anfrage, UmfangPflicht::ja, videos);
    if (auto* fehler = std::get_if<HandlerAntwort>(&pfade)) return std::move(*fehler);
    auftrag.quellen = std::get<std::vector<fs::path>>(std::move(pfade));
    // get cannot meet a wrong type here: with UmfangPflicht::ja a umfang that is not one of the
    // listed strings was refused above.
    auftrag.umfang = mitglied(anfrage, "umfang").get<std::string>();
    if (auto fehler = fotos_pfade_pruefen(anfrage, orte.get_fotos_dir(Anlegen::nein))) return *std::move(fehler);
  } else {
    const std::string src = text_von(mitglied(anfrage, "src"));
    auto pfad = aufnahme_im_ordner(src, videos, &aufnahme_name);
    if (!pfad) return handler_fehler(404, "Video nicht gefunden: " + src);
    auftrag.quellen.push_back(std::move(*pfad));
  }

  if (auto fehler = sponsor_pfade_pruefen(anfrage, orte.get_sponsoren_dir(Anlegen::nein), &auftrag.sponsor_ordner))
    return *std::move(fehler);

  // musik and musik_quelle refer into anfrage. The assignments to anfrage["musik"] below replace
  // what they point at, so neither may be read after them.
  const json& musik = mitglied(anfrage, "musik");
  const json& musik_quelle = mitglied(musik, "quelle");
  if (musik.is_object() && musik_quelle.is_string() && musik_quelle == "eigen") {
    auto eigen = musik::musik_eigen_angaben(musik, orte.get_musik_eigen_dir(Anlegen::nein));
    // A string in the variant is a failure code. The missing file gets its own 404; the other
    // codes share the general answer for invalid music.
    if (const std::string* code = std::get_if<std::string>(&eigen)) {
      if (*code == musik::CODE_MUSIK_EIGEN_FEHLT)
        return handler_fehler(404,
                              "Die eigene Musikdatei liegt nicht mehr auf diesem Rechner – bitte im Musik-Fenster "
                              "neu wählen.",
                              musik::CODE_MUSIK_EIGEN_FEHLT);
      return musik_ungueltig();
    }
    auto& gewaehlt = std::get<musik::EigeneMusikAngaben>(eigen);
    anfrage["musik"] = std::move(gewaehlt.musik);
    auftrag.eigene_musik_datei = std::move(gewaehlt.datei);
    auftrag.musik = MusikArt::eigen;
  } else if (!musik.is_null()) {
    auto normalisiert = musik_angaben_pruefen(musik, host_endung);
    if (!normalisiert) return musik_ungueltig();
    anfrage["musik"] = *std::move(normalisiert);
    auftrag.musik = MusikArt::bibliothek;
  }

  if (auto fehler = nicht_verfuegbar(auftrag, faehig)) return *std::move(fehler);

  auftrag.job_id = neue_job_id();
  // The order matters: the label is built before matchLabel is stored, and the render's reading
  // follows so that it sees both the label and the checked music.
  auftrag.label = auftrag_label(anfrage, aufnahme_name);
  anfrage["matchLabel"] = auftrag.label;
  auftrag.einzel = render::einzel_anfrage_lesen(anfrage);
  auftrag.einzel.sponsor_ordner = auftrag.sponsor_ordner;
  return auftrag;
}

std::variant<RenderAuftrag, HandlerAntwort> pruefe_render_anfrage_text(std::string_view koerper, const Orte& orte,
                                                                       const Faehigkeiten& faehig,
                                                                       std::string_view host_endung) {
  const json geparst = json_aus_koerper(koerper);
  if (geparst.is_discarded()) return ungueltiges_json();
  return pruefe_render_anfrage(geparst, orte, faehig, host_endung);
}

}  // namespace fieldreel::jobs
