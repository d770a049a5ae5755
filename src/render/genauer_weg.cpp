#include "render/genauer_weg.hpp"

#include <random>
#include <system_error>

#include "common/protokoll.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/probe_bericht.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "platform/kerne.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render/abschnitt_filter.hpp"
#include "render/auftrag.hpp"
#include "render/begleitdateien.hpp"
#include "render/datei_schreiben.hpp"
#include "render/ergebnis_name.hpp"
#include "render/render_konstanten.hpp"
#include "render/schnitt_pool.hpp"
#include "render/spiel_angaben.hpp"
#include "render/verbinden.hpp"
#include "render/veroeffentlichen.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;
using szenen::Bruch;

namespace {

// Card sections (photos, sponsor cards, title cards) come from the card step;
// this path renders scene sections only.
bool ist_karte(const szenen::Abschnitt& abschnitt) {
  return abschnitt.zusatz.is_object() &&
         (abschnitt.zusatz.contains("foto") || abschnitt.zusatz.contains("sponsor") ||
          abschnitt.zusatz.contains("titeltafel"));
}

std::optional<Groesse> quell_groesse(const ffmpeg::ProbeErgebnis& probe) {
  if (!probe.breite || !probe.hoehe) return std::nullopt;
  return Groesse{*probe.breite, *probe.hoehe};
}

// What cutting a section needs of its job, fixed for all sections of the job.
struct SchnittLage {
  const RenderUmgebung& umgebung;
  const EinzelAuftrag& auftrag;
  const ffmpeg::ProbeErgebnis& probe;
  const AuftragVorbereitung& vorbereitung;
  const SpielAngaben& spiel;
  Bruch fps;
  Bildraster raster;
  const fs::path& ordner;
  std::int64_t gesamt_bilder;  // of all sections: each section fills its share of the cutting step
  SchnittPlan plan;
};

// A section ready to cut: its run in the pool and its line of the concat list.
struct VorbereiteterAbschnitt {
  Schnitt schnitt;
  ListenEintrag eintrag;
  bool sponsor_gezeigt = false;
};

// The command of section i (after `vorher` frames of earlier sections) into its
// file in the working folder, with the title only when `mit_titel`; writes the
// section's subtitle file, cuts nothing.
VorbereiteterAbschnitt abschnitt_vorbereiten(const SchnittLage& lage, const szenen::Abschnitt& abschnitt, std::size_t i,
                                             std::int64_t vorher, bool mit_titel) {
  if (ist_karte(abschnitt)) {
    throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Kartenabschnitte werden von diesem Weg nicht geschnitten");
  }
  const Bruch& fps = lage.fps;
  const fs::path& ordner = lage.ordner;
  const std::int64_t k = abschnitt.s_bild;
  const std::int64_t n = abschnitt.n_bilder();
  if (n < 1) throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Abschnitt ohne Bilder");
  const szenen::Segment segment{(Bruch(k) / fps).als_double(), (Bruch(k + n) / fps).als_double()};
  const AbschnittFilter filter =
      _abschnitt_filter(lage.vorbereitung, segment, static_cast<int>(i), lage.spiel.tor_markers,
                        uhr_basis_raster(lage.spiel, k, fps), ordner, "[vq]", mit_titel);

  const std::int64_t vorlauf = lage.raster == Bildraster::variabel ? vfr_suche(k, fps).vorlauf_proben : 0;
  const std::string datei = abschnitt_dateiname(static_cast<int>(i));
  const AbschnittAngaben a{
      .ffmpeg = lage.umgebung.ffmpeg,
      .quelle = lage.auftrag.quelle,
      .k = k,
      .n = n,
      .fps = fps,
      .video_filter = filter.graph,
      .extra_eingaben = filter.eingaben,
      .ton = ton_filter(ton_proben(vorher, n, fps), lage.probe.hat_ton ? TonQuelle::quelle : TonQuelle::stille,
                        Blende::ja, vorlauf),
      .ziel = ordner / datei,
      .raster = lage.raster,
      .threads = lage.plan.threads_je_schnitt,
  };
  const ffmpeg::FfmpegAuftrag lauf{
      .befehl = abschnitt_befehl(a), .dauer_s = (Bruch(n) / fps).als_double(), .arbeitsordner = ordner};
  return VorbereiteterAbschnitt{Schnitt{lauf, n}, {datei, n}, filter.sponsor_gezeigt};
}

// The names of the cut sections in the order they are joined, for the log
// (the pool finishes them in any order); a long list is shortened.
std::string abschnitt_folge(const std::vector<ListenEintrag>& liste) {
  constexpr std::size_t HOECHSTENS_GENANNT = 12;
  std::string text;
  for (std::size_t i = 0; i < liste.size() && i < HOECHSTENS_GENANNT; ++i) text += (i ? ", " : "") + liste[i].name;
  if (liste.size() > HOECHSTENS_GENANNT) text += ", ... " + liste.back().name;
  return text;
}

struct GeschnitteneAbschnitte {
  std::vector<ListenEintrag> liste;  // in section order
  bool sponsor_gezeigt = false;      // in any section
};

// Cuts every section in the pool.
GeschnitteneAbschnitte abschnitte_schneiden(const SchnittLage& lage, const std::vector<szenen::Abschnitt>& abschnitte,
                                            ffmpeg::Fortschritt& fortschritt, const platform::Abbruch& abbruch) {
  std::vector<Schnitt> schnitte;
  GeschnitteneAbschnitte ergebnis;
  std::vector<ListenEintrag>& liste = ergebnis.liste;
  schnitte.reserve(abschnitte.size());
  liste.reserve(abschnitte.size());
  std::int64_t vorher = 0;
  for (std::size_t i = 0; i < abschnitte.size(); ++i) {
    VorbereiteterAbschnitt vorbereitet = abschnitt_vorbereiten(lage, abschnitte[i], i, vorher, i == 0);
    ergebnis.sponsor_gezeigt = ergebnis.sponsor_gezeigt || vorbereitet.sponsor_gezeigt;
    vorher += vorbereitet.eintrag.n_bilder;
    schnitte.push_back(std::move(vorbereitet.schnitt));
    liste.push_back(std::move(vorbereitet.eintrag));
  }
  schnitte_ausfuehren(schnitte, lage.plan.gleichzeitig,
                      fortschritt.bereich(PROZENT_ABSCHNITTE_GEWAEHLT, PROZENT_GESCHNITTEN), abbruch);
  protokoll("Zusammenschnitt: " + std::to_string(liste.size()) + " Abschnitte geschnitten (bis zu " +
            std::to_string(lage.plan.gleichzeitig) + " zugleich, je " + std::to_string(lage.plan.threads_je_schnitt) +
            " Threads), verbunden in der Folge " + abschnitt_folge(liste));
  return ergebnis;
}

// The final step: the concat list of the cut sections, then the Abschluss
// writes the working-name video `arbeit`.
void abschluss_schreiben(const SchnittLage& lage, const std::vector<ListenEintrag>& liste, const fs::path& arbeit,
                         Abschluss& abschluss, const Rueckmeldung& rueck, ffmpeg::Fortschritt& fortschritt) {
  fortschritt.melden(PROZENT_GESCHNITTEN);
  const fs::path listen_pfad = lage.ordner / "liste.txt";
  datei_schreiben(listen_pfad, concat_liste_text(liste, lage.fps), "Datei nicht geschrieben (liste.txt)");
  ffmpeg::status_melden(rueck.status, STATUS_TON_MISCHEN);
  const AbschlussAngaben angaben{
      .ffmpeg = lage.umgebung.ffmpeg,
      .liste = listen_pfad,
      .arbeitsordner = lage.ordner,
      .ziel = arbeit,
      .gesamt_bilder = lage.gesamt_bilder,
      .fps = lage.fps,
      .hat_ton = lage.probe.hat_ton,
      .fortschritt = &fortschritt,
      .abbruch = rueck.abbruch,
  };
  abschluss.abschliessen(angaben);
  fortschritt.melden(PROZENT_ABGESCHLOSSEN);
}

}  // namespace

NahtBefund naht_pruefen(const fs::path& ffmpeg, const fs::path& arbeit, std::int64_t gesamt_bilder,
                        const Rueckmeldung& rueck, ffmpeg::Fortschritt& fortschritt) {
  ffmpeg::status_melden(rueck.status, STATUS_NAHT_PRUEFEN);
  NahtBefund naht = naht_befund(ffmpeg, arbeit, gesamt_bilder);
  if (!naht.abweichungen) {
    protokoll("Zusammenschnitt: Nahtpruefung nicht moeglich " + naht.als_json().dump());
  } else if (!naht.ok) {
    protokoll("Zusammenschnitt: Nahtpruefung auffaellig " + naht.als_json().dump());
    ffmpeg::status_melden(rueck.status, STATUS_NAHT_ABWEICHUNG, naht.als_json());
  }
  fortschritt.melden(PROZENT_NAHT_GEPRUEFT);
  return naht;
}

std::vector<szenen::Abschnitt> AbschlussOhneMusik::abschnitte(const szenen::SzenenObjekt& szenen, ffmpeg::Fortschritt&) {
  return szenen.abschnitte;
}

void AbschlussOhneMusik::abschliessen(const AbschlussAngaben& a) {
  const double dauer_s = (Bruch(a.gesamt_bilder) / a.fps).als_double();
  const ffmpeg::FortschrittsMeldung melden =
      a.fortschritt ? a.fortschritt->bereich(PROZENT_GESCHNITTEN, PROZENT_ABGESCHLOSSEN) : ffmpeg::FortschrittsMeldung{};
  ffmpeg::run_ffmpeg({.befehl = abschluss_befehl_ohne_musik(a.ffmpeg, a.liste, a.ziel), .dauer_s = dauer_s,
              .bei_fortschritt = melden, .arbeitsordner = a.arbeitsordner, .abbruch = a.abbruch});
}

szenen::SzenenObjekt szenen_fuer(const EinzelAnfrage& anfrage, const ffmpeg::ProbeErgebnis& probe,
                                 const fs::path& quelle) {
  if (!probe.fps) throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Bildrate der Quelle unbekannt");
  const auto rate = ffmpeg::fps_bruch(*probe.fps);
  const SpielAngaben spiel = spiel_angaben(anfrage, probe.dauer);
  return szenen::abschnitte_aus_markern(spiel.markers, anfrage.gruppe, Bruch(rate.zaehler, rate.nenner), probe.dauer,
                                        probe.hat_ton, quelle.filename().string());
}

RenderErgebnis genauer_weg(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung, ffmpeg::ProbeCache& proben,
                           const Rueckmeldung& rueck, ffmpeg::Fortschritt& fortschritt, Abschluss& abschluss,
                           const fs::path& ordner) {
  const ffmpeg::ProbeErgebnis probe = proben.quelle_fuer_schnitt(umgebung.ffmpeg, auftrag.quelle);
  if (!probe.fps) throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Bildrate der Quelle unbekannt");
  const auto rate = ffmpeg::fps_bruch(*probe.fps);
  const Bruch fps(rate.zaehler, rate.nenner);
  const Bildraster raster = probe.vfr.value_or(false) ? Bildraster::variabel : Bildraster::konstant;

  const SpielAngaben spiel = spiel_angaben(auftrag.anfrage, probe.dauer);
  const szenen::SzenenObjekt szenen = szenen_fuer(auftrag.anfrage, probe, auftrag.quelle);
  if (szenen.abschnitte.empty()) throw ffmpeg::RenderFehler(CODE_KEINE_SZENEN, std::string(KEINE_SZENEN_TEXT));
  fortschritt.melden(PROZENT_SZENEN_GEFUNDEN);
  const std::vector<szenen::Abschnitt> abschnitte = abschluss.abschnitte(szenen, fortschritt);
  if (abschnitte.empty()) throw ffmpeg::RenderFehler(CODE_KEINE_SZENEN, std::string(KEINE_SZENEN_TEXT));
  fortschritt.melden(PROZENT_ABSCHNITTE_GEWAEHLT);

  const std::string name = _ergebnis_name(auftrag.anfrage.match_label, umgebung.highlights_ordner);
  const fs::path ziel = umgebung.highlights_ordner / name;
  const fs::path arbeit = umgebung.highlights_ordner / arbeitsname(name);
  try {
    const AuftragVorbereitung vorbereitung =
        _auftrag_vorbereiten(auftrag.anfrage, quell_groesse(probe), ordner, std::nullopt, umgebung.schriften);
    ffmpeg::status_melden(rueck.status, STATUS_RENDERN);

    std::int64_t gesamt = 0;
    for (const szenen::Abschnitt& abschnitt : abschnitte) gesamt += abschnitt.n_bilder();
    const SchnittLage lage{umgebung, auftrag, probe, vorbereitung, spiel, fps, raster, ordner, gesamt,
                           schnitt_plan(platform::nutzbare_kerne(), umgebung.schnitt_parallel)};
    const GeschnitteneAbschnitte geschnitten = abschnitte_schneiden(lage, abschnitte, fortschritt, rueck.abbruch);

    abschluss_schreiben(lage, geschnitten.liste, arbeit, abschluss, rueck, fortschritt);
    const NahtBefund naht = naht_pruefen(umgebung.ffmpeg, arbeit, gesamt, rueck, fortschritt);

    veroeffentlichen(arbeit, ziel, abschluss.begleitdatei());
    if (geschnitten.sponsor_gezeigt) {
      std::vector<std::string> ids;
      if (vorbereitung.sponsor_platte && vorbereitung.sponsor_platte->id) ids.push_back(*vorbereitung.sponsor_platte->id);
      lizenz_sidecar_schreiben(ziel, auftrag.anfrage.gespeichert, ids);
    }
    fortschritt.melden(PROZENT_VEROEFFENTLICHT);
    fortschritt.melden(PROZENT_FERTIG);
    std::error_code ignoriert;
    fs::remove_all(ordner, ignoriert);
    return RenderErgebnis{name, RenderWeg::genau, naht};
  } catch (...) {
    arbeitsnamen_entfernen(arbeit);
    throw;
  }
}

}  // namespace fieldreel::render
