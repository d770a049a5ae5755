/*
 * Connects the card planner to a render over several recordings. mehrquellen_karten reads the
 * photo and sponsor choice from the request and plans the cards; auf_render_achse takes cut
 * sections back to render frames, and karten_lauf turns a card section into its ffmpeg command.
 * The planned sections carry only a photo id or sponsor role, so karten_lauf needs the same
 * MehrquellenKarten to find the content again.
 */
#include "render/mehrquellen_karten.hpp"

#include <system_error>

#include "common/json_zugriff.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "render/anfrage_form.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;
using nlohmann::json;
using szenen::Bruch;

namespace {

// The pointer refers into `fotos`, so it must not outlive that choice.
const FotoEintrag* foto_mit_id(const std::optional<FotoAuswahl>& fotos, const json& id) {
  if (!fotos || !id.is_string()) return nullptr;
  for (const std::optional<FotoEintrag>* rahmen : {&fotos->vorspann, &fotos->abspann})
    if (*rahmen && (*rahmen)->id == id) return &**rahmen;
  for (const FotoEintrag& foto : fotos->zwischen)
    if (foto.id == id) return &foto;
  return nullptr;
}

// The error_code overload reports a failed lookup as false instead of throwing.
bool ist_datei(const std::optional<fs::path>& pfad) {
  std::error_code fehler;
  return pfad && fs::is_regular_file(*pfad, fehler);
}

}  // namespace

std::vector<SchnittHerkunft> schnitt_herkunft(const szenen::SzenenObjekt& szenen, const VirtuelleAchse& achse) {
  std::vector<SchnittHerkunft> herkunft;
  for (const szenen::Abschnitt& abschnitt : szenen.abschnitte) {
    const json& datei = mitglied(abschnitt.zusatz, "datei");
    // A section without a valid file index, such as a title card, still gets an empty entry,
    // because the planner matches herkunft to sections by index.
    if (!datei.is_number_integer() || datei.get<std::int64_t>() < 0 ||
        datei.get<std::uint64_t>() >= achse.dateien.size()) {
      herkunft.push_back({});
      continue;
    }
    const AchsenDatei& d = achse.dateien[datei.get<std::size_t>()];
    SchnittHerkunft eigene{static_cast<int>(d.spiel), std::nullopt};
    // Takes the middle from the virtual axis to file time, then to the clock: a section from 620
    // to 630 s in a file starting at 600 s and recorded at 36000 s gives 36000 + 625 − 600 =
    // 36025.
    if (d.aufgenommen_s) eigene.wanduhr_mitte_s = *d.aufgenommen_s + ((abschnitt.S + abschnitt.E) / Bruch(2)).als_double() - d.von_s;
    herkunft.push_back(eigene);
  }
  return herkunft;
}

MehrquellenKarten mehrquellen_karten(const json& anfrage, const MehrquellenSzenen& szenen, const fs::path& logo_ordner) {
  MehrquellenKarten karten;
  karten.fotos = fotos_auswahl(anfrage, ist_persoenlich(anfrage) ? Persoenlich::ja : Persoenlich::nein);
  karten.sponsor = sponsor_auswahl(mitglied(anfrage, "sponsor"), logo_ordner);
  karten.plan = fotos_einplanen(szenen.szenen, schnitt_herkunft(szenen.szenen, szenen.achse), karten.fotos, karten.sponsor);
  return karten;
}

void auf_render_achse(std::vector<szenen::Abschnitt>& abschnitte, const KartenAbbildung& abbildung, const Bruch& fps) {
  if (abbildung.gruppen.empty() && abbildung.offset == 0) return;
  for (szenen::Abschnitt& abschnitt : abschnitte) {
    if (ist_karte(abschnitt)) continue;
    // Read before s_bild changes; only the start is mapped back, and the end follows from this
    // length.
    const std::int64_t n = abschnitt.n_bilder();
    abschnitt.s_bild = plan_zu_render(abbildung, abschnitt.s_bild);
    abschnitt.e_bild = abschnitt.s_bild + n;
    abschnitt.S = Bruch(abschnitt.s_bild) / fps;
    abschnitt.E = Bruch(abschnitt.e_bild) / fps;
  }
}

KartenLauf karten_lauf(const szenen::Abschnitt& abschnitt, const MehrquellenKarten& karten, const KartenAusgabe& ausgabe,
                       const TitelSchriften& schriften) {
  const json& foto_id = mitglied(abschnitt.zusatz, "foto");
  if (const FotoEintrag* foto = foto_mit_id(karten.fotos, foto_id)) {
    if (!ist_datei(foto->pfad)) throw ffmpeg::RenderFehler(CODE_QUELLE_FEHLT, "Foto nicht bereitgelegt: " + foto->id);
    // A photo without a positive game number is counted under 0, as sponsor cards are.
    const std::size_t spiel = foto->spiel && *foto->spiel > 0 ? static_cast<std::size_t>(*foto->spiel) : 0;
    return {foto_befehl(*foto->pfad, ausgabe), spiel};
  }
  if (const auto wahl = sponsor_karte_fuer(karten.sponsor, mitglied(abschnitt.zusatz, "sponsor")))
    return {sponsor_karte_befehl(wahl->rolle, wahl->karte, ausgabe, schriften), 0};
  // Also reached when a photo id or sponsor role names nothing in the current choice.
  throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Kartenabschnitt ohne Karte");
}

}  // namespace fieldreel::render
