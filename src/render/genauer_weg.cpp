#include "render/genauer_weg.hpp"

#include <fstream>
#include <random>
#include <system_error>

#include "common/protokoll.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/probe_bericht.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render/abschnitt_filter.hpp"
#include "render/auftrag.hpp"
#include "render/begleitdateien.hpp"
#include "render/ergebnis_name.hpp"
#include "render/render_konstanten.hpp"
#include "render/spiel_angaben.hpp"
#include "render/verbinden.hpp"
#include "render/veroeffentlichen.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;
using szenen::Bruch;

namespace {

void text_schreiben(const fs::path& pfad, const std::string& text) {
  std::ofstream datei(pfad, std::ios::binary | std::ios::trunc);
  datei << text;
  datei.close();
  if (!datei) throw RenderFehler(CODE_RENDER_FEHLER, "Datei nicht geschrieben (" + pfad.filename().string() + ")");
}

// Card sections (photos, sponsor cards, title cards) come from the card step;
// this path renders scene sections only.
bool ist_karte(const szenen::Abschnitt& abschnitt) {
  return abschnitt.zusatz.is_object() &&
         (abschnitt.zusatz.contains("foto") || abschnitt.zusatz.contains("sponsor") ||
          abschnitt.zusatz.contains("titeltafel"));
}

std::optional<Groesse> quell_groesse(const ProbeErgebnis& probe) {
  if (!probe.breite || !probe.hoehe) return std::nullopt;
  return Groesse{*probe.breite, *probe.hoehe};
}

}  // namespace

std::vector<szenen::Abschnitt> AbschlussOhneMusik::abschnitte(const szenen::SzenenObjekt& szenen, Fortschritt&) {
  return szenen.abschnitte;
}

void AbschlussOhneMusik::abschliessen(const AbschlussAngaben& a) {
  const double dauer_s = (Bruch(a.gesamt_bilder) / a.fps).als_double();
  const FortschrittsMeldung melden = a.fortschritt ? a.fortschritt->bereich(85, 97) : FortschrittsMeldung{};
  run_ffmpeg({.befehl = abschluss_befehl_ohne_musik(a.ffmpeg, a.liste, a.ziel), .dauer_s = dauer_s,
              .bei_fortschritt = melden, .arbeitsordner = a.arbeitsordner, .abbruch = a.abbruch});
}

fs::path arbeitsordner_anlegen(const fs::path& temp_ordner) {
  static constexpr std::string_view ZEICHEN = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 zufall{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> wahl(0, ZEICHEN.size() - 1);
  for (int versuch = 0; versuch < 100; ++versuch) {
    std::string name(ARBEITSORDNER_PRAEFIX);
    for (int i = 0; i < 12; ++i) name += ZEICHEN[wahl(zufall)];
    const fs::path ordner = temp_ordner / name;
    if (fs::create_directory(ordner)) return ordner;
  }
  throw RenderFehler(CODE_RENDER_FEHLER, "Arbeitsordner nicht angelegt");
}

RenderErgebnis genauer_weg(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung, ProbeCache& proben,
                           const Rueckmeldung& rueck, Fortschritt& fortschritt, Abschluss& abschluss,
                           const fs::path& ordner) {
  const ProbeErgebnis probe = proben.quelle_fuer_schnitt(umgebung.ffmpeg, auftrag.quelle);
  if (!probe.fps) throw RenderFehler(CODE_RENDER_FEHLER, "Bildrate der Quelle unbekannt");
  const auto rate = fps_bruch(*probe.fps);
  const Bruch fps(rate.zaehler, rate.nenner);
  const Bildraster raster = probe.vfr.value_or(false) ? Bildraster::variabel : Bildraster::konstant;

  const SpielAngaben spiel = spiel_angaben(auftrag.anfrage, probe.dauer);
  const szenen::SzenenObjekt szenen =
      szenen::abschnitte_aus_markern(spiel.markers, gruppe_aus(auftrag.anfrage), fps, probe.dauer, probe.hat_ton,
                                     auftrag.quelle.filename().string());
  if (szenen.abschnitte.empty()) throw RenderFehler(CODE_KEINE_SZENEN, std::string(KEINE_SZENEN_TEXT));
  fortschritt.melden(0);
  const std::vector<szenen::Abschnitt> abschnitte = abschluss.abschnitte(szenen, fortschritt);
  if (abschnitte.empty()) throw RenderFehler(CODE_KEINE_SZENEN, std::string(KEINE_SZENEN_TEXT));
  fortschritt.melden(5);

  const std::string name = _ergebnis_name(auftrag.anfrage, umgebung.highlights_ordner);
  const fs::path ziel = umgebung.highlights_ordner / name;
  const fs::path arbeit = umgebung.highlights_ordner / arbeitsname(name);
  try {
    const AuftragVorbereitung vorbereitung =
        _auftrag_vorbereiten(auftrag.anfrage, quell_groesse(probe), ordner, std::nullopt, umgebung.schriften);
    status_melden(rueck.status, STATUS_RENDERN);

    std::int64_t gesamt = 0;
    for (const szenen::Abschnitt& abschnitt : abschnitte) gesamt += abschnitt.n_bilder();
    std::vector<ListenEintrag> liste;
    bool sponsor_gezeigt = false;
    bool titel_offen = true;
    std::int64_t vorher = 0;
    for (std::size_t i = 0; i < abschnitte.size(); ++i) {
      const szenen::Abschnitt& abschnitt = abschnitte[i];
      if (ist_karte(abschnitt)) {
        throw RenderFehler(CODE_RENDER_FEHLER, "Kartenabschnitte werden von diesem Weg nicht geschnitten");
      }
      const std::int64_t k = abschnitt.s_bild;
      const std::int64_t n = abschnitt.n_bilder();
      if (n < 1) throw RenderFehler(CODE_RENDER_FEHLER, "Abschnitt ohne Bilder");
      const szenen::Segment segment{(Bruch(k) / fps).als_double(), (Bruch(k + n) / fps).als_double()};
      const AbschnittFilter filter =
          _abschnitt_filter(vorbereitung, segment, static_cast<int>(i), spiel.tor_markers,
                            uhr_basis_raster(spiel, k, fps), ordner, "[vq]", titel_offen);
      titel_offen = false;
      sponsor_gezeigt = sponsor_gezeigt || filter.sponsor_gezeigt;

      AbschnittAngaben a;
      a.ffmpeg = umgebung.ffmpeg;
      a.quelle = auftrag.quelle;
      a.k = k;
      a.n = n;
      a.fps = fps;
      a.raster = raster;
      a.video_filter = filter.graph;
      a.extra_eingaben = filter.eingaben;
      const std::int64_t vorlauf = raster == Bildraster::variabel ? vfr_suche(k, fps).vorlauf_proben : 0;
      a.ton = ton_filter(ton_proben(vorher, n, fps), probe.hat_ton ? TonQuelle::quelle : TonQuelle::stille,
                         Blende::ja, vorlauf);
      const std::string datei = abschnitt_dateiname(static_cast<int>(i));
      a.ziel = ordner / datei;
      const double von = 5 + 80.0 * static_cast<double>(vorher) / static_cast<double>(gesamt);
      const double bis = 5 + 80.0 * static_cast<double>(vorher + n) / static_cast<double>(gesamt);
      run_ffmpeg({.befehl = abschnitt_befehl(a), .dauer_s = (Bruch(n) / fps).als_double(),
                  .bei_fortschritt = fortschritt.bereich(von, bis), .arbeitsordner = ordner, .abbruch = rueck.abbruch});
      liste.push_back({datei, n});
      vorher += n;
    }

    fortschritt.melden(85);
    const fs::path listen_pfad = ordner / "liste.txt";
    text_schreiben(listen_pfad, concat_liste_text(liste, fps));
    status_melden(rueck.status, STATUS_TON_MISCHEN);
    AbschlussAngaben abschluss_angaben;
    abschluss_angaben.ffmpeg = umgebung.ffmpeg;
    abschluss_angaben.liste = listen_pfad;
    abschluss_angaben.arbeitsordner = ordner;
    abschluss_angaben.ziel = arbeit;
    abschluss_angaben.gesamt_bilder = gesamt;
    abschluss_angaben.fps = fps;
    abschluss_angaben.hat_ton = probe.hat_ton;
    abschluss_angaben.fortschritt = &fortschritt;
    abschluss_angaben.abbruch = rueck.abbruch;
    abschluss.abschliessen(abschluss_angaben);
    fortschritt.melden(97);

    status_melden(rueck.status, STATUS_NAHT_PRUEFEN);
    const NahtBefund naht = naht_befund(umgebung.ffmpeg, arbeit, gesamt);
    if (!naht.abweichungen) {
      protokoll("Zusammenschnitt: Nahtpruefung nicht moeglich " + naht.als_json().dump());
    } else if (!naht.ok) {
      protokoll("Zusammenschnitt: Nahtpruefung auffaellig " + naht.als_json().dump());
      status_melden(rueck.status, STATUS_NAHT_ABWEICHUNG, naht.als_json());
    }
    fortschritt.melden(98);

    veroeffentlichen(arbeit, ziel, abschluss.begleitdatei());
    if (sponsor_gezeigt) {
      std::vector<std::string> ids;
      if (vorbereitung.sponsor_platte && vorbereitung.sponsor_platte->id) ids.push_back(*vorbereitung.sponsor_platte->id);
      lizenz_sidecar_schreiben(ziel, auftrag.anfrage, ids);
    }
    fortschritt.melden(99);
    fortschritt.melden(100);
    std::error_code ignoriert;
    fs::remove_all(ordner, ignoriert);
    return RenderErgebnis{name, RenderWeg::genau, naht};
  } catch (...) {
    arbeitsnamen_entfernen(arbeit);
    throw;
  }
}

}  // namespace fieldreel::render
