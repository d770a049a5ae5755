/*
 * Cuts the chosen sections of one recording into separate files, joins them and publishes the
 * result. The work is planned in frames: the Abschluss chooses the sections, their commands are
 * prepared in order while the frames before them are counted, the pool runs them, and the
 * Abschluss joins them from the concat list. What stays fixed for the job travels in SchnittLage,
 * largely as references. The video keeps a working name until the seam check has run, so that its
 * final name is first used when publishing.
 */
#include "render/genauer_weg.hpp"

#include <random>
#include <system_error>

#include "common/json_zugriff.hpp"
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
#include "render/karten_befehl.hpp"
#include "render/karten_plan.hpp"
#include "render/render_konstanten.hpp"
#include "render/schnitt_pool.hpp"
#include "render/spiel_angaben.hpp"
#include "render/verbinden.hpp"
#include "render/veroeffentlichen.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;
using nlohmann::json;
using szenen::Bruch;

namespace {

// Gives a size only when the probe knows both width and height. The sponsor cards and the
// preparation of the job both take the source size from here.
std::optional<Groesse> quell_groesse(const ffmpeg::ProbeErgebnis& probe) {
  if (!probe.breite || !probe.hoehe) return std::nullopt;
  return Groesse{*probe.breite, *probe.hoehe};
}

// The sponsor choice whose intro and outro become cards: they need the
// output size, so without a known source size the video is made without them.
std::optional<SponsorAuswahl> karten_sponsor(const std::optional<SponsorAuswahl>& sponsor,
                                             const std::optional<Groesse>& groesse) {
  // Passed through unchanged when the choice has no cards or the size is known. Otherwise intro
  // and outro are cleared in a copy, and whatever else the choice holds stays.
  if (!sponsor || (!sponsor->vorspann && !sponsor->abspann) || groesse) return sponsor;
  protokoll("Zusammenschnitt: Bildgroesse unbekannt - ohne Sponsor-Karten");
  SponsorAuswahl ohne_karten = *sponsor;
  ohne_karten.vorspann.reset();
  ohne_karten.abspann.reset();
  return ohne_karten;
}

// What cutting a section needs of its job, fixed for all sections of the job.
struct SchnittLage {
  // The reference members point at objects owned by genauer_weg or its caller, so a SchnittLage
  // must not outlive that call. genauer_weg fills the members by position, so a change of their
  // order has to be made there too.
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
  const KartenAbbildung& abbildung;         // planning axis → source frames
  const std::optional<SponsorAuswahl>& sponsor;
  TitelSchriften karten_schriften;          // the cards' fonts in the working folder
};

// A section ready to cut: its run in the pool and its line of the concat list.
struct VorbereiteterAbschnitt {
  // Run and list line are filled with the same frame count; abschnitte_schneiden reads it back
  // from the list line to know where the next section starts.
  Schnitt schnitt;
  ListenEintrag eintrag;
  bool sponsor_gezeigt = false;
};

// The card command of a sponsor card section; the single-file form has no other cards.
VorbereiteterAbschnitt karte_vorbereiten(const SchnittLage& lage, const szenen::Abschnitt& abschnitt, std::size_t i,
                                         std::int64_t vorher) {
  // The section's `sponsor` member names the role, and the card is looked up by it. A section
  // without a matching card, or without a known output size, ends the job, since its frames are
  // already counted in the total and could not be filled.
  const std::optional<SponsorKartenWahl> wahl = sponsor_karte_fuer(lage.sponsor, mitglied(abschnitt.zusatz, "sponsor"));
  if (!wahl || !lage.vorbereitung.effektiv)
    throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Kartenabschnitt ohne Sponsor-Karte");
  const std::int64_t n = abschnitt.n_bilder();
  const std::string datei = abschnitt_dateiname(static_cast<int>(i));
  // The silence is measured from the card's position in the joined video as well as its length,
  // because a frame need not last a whole number of samples: at 30000/1001 fps and 48 kHz it lasts
  // 1601.6. Silence gets no fade.
  const KartenAusgabe ausgabe{
      .ffmpeg = lage.umgebung.ffmpeg,
      .n = n,
      .fps = lage.fps,
      .breite = lage.vorbereitung.effektiv->breite,
      .hoehe = lage.vorbereitung.effektiv->hoehe,
      .ziel = lage.ordner / datei,
      .ton = ton_filter(ton_proben(vorher, n, lage.fps), TonQuelle::stille, Blende::nein, 0),
  };
  // The expected length of the run is frames divided by rate: 75 frames at 25 fps are 3 s.
  const ffmpeg::FfmpegAuftrag lauf{.befehl = sponsor_karte_befehl(wahl->rolle, wahl->karte, ausgabe, lage.karten_schriften),
                                   .dauer_s = (Bruch(n) / lage.fps).als_double(),
                                   .arbeitsordner = lage.ordner};
  // The flag stays false for a card: it stands for the sponsor shown within a cut section, while
  // genauer_weg keeps track of cards through `hat_karten`.
  return VorbereiteterAbschnitt{Schnitt{lauf, n}, {datei, n}, false};
}

// The command of section i (after `vorher` frames of earlier sections) into its
// file in the working folder, with the title only when `mit_titel`; writes the
// section's subtitle file, cuts nothing. A cut section's first planning frame
// is mapped back to its source frame.
VorbereiteterAbschnitt abschnitt_vorbereiten(const SchnittLage& lage, const szenen::Abschnitt& abschnitt, std::size_t i,
                                             std::int64_t vorher, bool mit_titel) {
  const std::int64_t n = abschnitt.n_bilder();
  // Checked before the card branch, so that a card without frames fails as well.
  if (n < 1) throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Abschnitt ohne Bilder");
  if (ist_karte(abschnitt)) return karte_vorbereiten(lage, abschnitt, i, vorher);
  const Bruch& fps = lage.fps;
  const fs::path& ordner = lage.ordner;
  // Only the start is mapped back; the n frames then run on from k in the source without a gap. A
  // cut section must therefore not reach across a card on the planning axis.
  const std::int64_t k = plan_zu_render(lage.abbildung, abschnitt.s_bild);
  // The segment ends where the first frame after it begins: k = 250 and n = 100 at 25 fps give
  // 10.0 to 14.0 s.
  const szenen::Segment segment{(Bruch(k) / fps).als_double(), (Bruch(k + n) / fps).als_double()};
  // Segment and clock base are both given by the source position k, not by the planning frame, so
  // that cards placed before the section do not shift the clock.
  const AbschnittFilter filter =
      _abschnitt_filter(lage.vorbereitung, segment, static_cast<int>(i), lage.spiel.tor_markers,
                        uhr_basis_raster(lage.spiel, k, fps), ordner, "[vq]", mit_titel);

  // With a variable frame rate the seek can bring lead-in samples, which the sound filter has to
  // be told of; on a constant raster the lead is 0.
  const std::int64_t vorlauf = lage.raster == Bildraster::variabel ? vfr_suche(k, fps).vorlauf_proben : 0;
  const std::string datei = abschnitt_dateiname(static_cast<int>(i));
  // A source without sound still gets a silent track, because joining by a concat list needs the
  // same streams in every file. Unlike a card, a cut section asks for sound fades, and its threads
  // come from the plan, since several cuts share the cores.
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
  // Up to 12 names are written in full. With 20 sections the text holds the first 12, then the
  // dots and the 20th; an empty list gives an empty text.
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
  // Preparation runs strictly in order, since a section needs the frame count of those before it
  // for its sound; only the finished commands may then run side by side.
  std::int64_t vorher = 0;
  bool titel_offen = true;  // the title goes on the first section that is not a card
  for (std::size_t i = 0; i < abschnitte.size(); ++i) {
    const bool mit_titel = titel_offen && !ist_karte(abschnitte[i]);
    // Once used up, the title stays used up: with card, cut, cut it goes to the section at index 1
    // alone.
    titel_offen = titel_offen && !mit_titel;
    VorbereiteterAbschnitt vorbereitet = abschnitt_vorbereiten(lage, abschnitte[i], i, vorher, mit_titel);
    ergebnis.sponsor_gezeigt = ergebnis.sponsor_gezeigt || vorbereitet.sponsor_gezeigt;
    vorher += vorbereitet.eintrag.n_bilder;
    schnitte.push_back(std::move(vorbereitet.schnitt));
    liste.push_back(std::move(vorbereitet.eintrag));
  }
  // The list already names the section files, but they are written by this call, so nothing may
  // join them before it returns.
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
  // The list must be on disk before abschliessen, which receives its path and not its entries.
  datei_schreiben(listen_pfad, concat_liste_text(liste, lage.fps), "Datei nicht geschrieben (liste.txt)");
  ffmpeg::status_melden(rueck.status, STATUS_TON_MISCHEN);
  // The progress object is lent as a pointer for the length of the call. The report after
  // abschliessen brings the progress to 97 even for an Abschluss that reports nothing itself.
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
  // No value in `abweichungen` means that the check could not run. This is asked before `ok`, so
  // that such a check is only logged and not reported to the user as a deviation.
  if (!naht.abweichungen) {
    protokoll("Zusammenschnitt: Nahtpruefung nicht moeglich " + naht.als_json().dump());
  } else if (!naht.ok) {
    protokoll("Zusammenschnitt: Nahtpruefung auffaellig " + naht.als_json().dump());
    ffmpeg::status_melden(rueck.status, STATUS_NAHT_ABWEICHUNG, naht.als_json());
  }
  // The step counts as done whatever the check found, so the progress moves on in every case.
  fortschritt.melden(PROZENT_NAHT_GEPRUEFT);
  return naht;
}

// Axis and progress are not needed, as there is nothing to choose: card sections go through with
// the rest. An empty list comes back empty, and genauer_weg checks for that after the call.
std::vector<szenen::Abschnitt> AbschlussOhneMusik::abschnitte(const szenen::SzenenObjekt& szenen, const KartenAbbildung&,
                                                              ffmpeg::Fortschritt&) {
  return szenen.abschnitte;
}

void AbschlussOhneMusik::abschliessen(const AbschlussAngaben& a) {
  // The length against which ffmpeg's progress is measured: 1500 frames at 25 fps are 60 s.
  const double dauer_s = (Bruch(a.gesamt_bilder) / a.fps).als_double();
  // `fortschritt` is null by default in AbschlussAngaben; an empty callback then takes the place
  // of the progress range.
  const ffmpeg::FortschrittsMeldung melden =
      a.fortschritt ? a.fortschritt->bereich(PROZENT_GESCHNITTEN, PROZENT_ABGESCHLOSSEN) : ffmpeg::FortschrittsMeldung{};
  ffmpeg::run_ffmpeg({.befehl = abschluss_befehl_ohne_musik(a.ffmpeg, a.liste, a.ziel), .dauer_s = dauer_s,
              .bei_fortschritt = melden, .arbeitsordner = a.arbeitsordner, .abbruch = a.abbruch});
}

szenen::SzenenObjekt szenen_fuer(const EinzelAnfrage& anfrage, const ffmpeg::ProbeErgebnis& probe,
                                 const fs::path& quelle) {
  if (!probe.fps) throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Bildrate der Quelle unbekannt");
  // The rate becomes a fraction, so that frame arithmetic stays exact. genauer_weg derives its
  // rate in the same way, and the two must agree, or a frame number would stand for different
  // times in planning and cutting.
  const auto rate = ffmpeg::fps_bruch(*probe.fps);
  const SpielAngaben spiel = spiel_angaben(anfrage, probe.dauer);
  return szenen::abschnitte_aus_markern(spiel.markers, anfrage.gruppe, Bruch(rate.zaehler, rate.nenner), probe.dauer,
                                        probe.hat_ton, quelle.filename().string());
}

KartenPlan karten_szenen(const szenen::SzenenObjekt& szenen, const ffmpeg::ProbeErgebnis& probe,
                         const std::optional<SponsorAuswahl>& sponsor) {
  // The empty list and nullopt leave photos out of the plan, so sponsor cards are the only cards
  // it can hold; karte_vorbereiten relies on that.
  return fotos_einplanen(szenen, {}, std::nullopt, karten_sponsor(sponsor, quell_groesse(probe)));
}

RenderErgebnis genauer_weg(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung, ffmpeg::ProbeCache& proben,
                           const Rueckmeldung& rueck, ffmpeg::Fortschritt& fortschritt, Abschluss& abschluss,
                           const fs::path& ordner) {
  const ffmpeg::ProbeErgebnis probe = proben.quelle_fuer_schnitt(umgebung.ffmpeg, auftrag.quelle);
  if (!probe.fps) throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Bildrate der Quelle unbekannt");
  const auto rate = ffmpeg::fps_bruch(*probe.fps);
  const Bruch fps(rate.zaehler, rate.nenner);
  // When the probe cannot tell whether the rate varies, it is taken as constant.
  const Bildraster raster = probe.vfr.value_or(false) ? Bildraster::variabel : Bildraster::konstant;

  const SpielAngaben spiel = spiel_angaben(auftrag.anfrage, probe.dauer);
  const szenen::SzenenObjekt szenen = szenen_fuer(auftrag.anfrage, probe, auftrag.quelle);
  // The empty case is tested twice with the same error: here, before the Abschluss works on the
  // scenes, and again after it, because its own choice may be empty too.
  if (szenen.abschnitte.empty()) throw ffmpeg::RenderFehler(CODE_KEINE_SZENEN, std::string(KEINE_SZENEN_TEXT));
  const std::optional<SponsorAuswahl> sponsor = sponsor_des_auftrags(auftrag, umgebung);
  const KartenPlan karten = karten_szenen(szenen, probe, sponsor);
  fortschritt.melden(PROZENT_SZENEN_GEFUNDEN);
  const std::vector<szenen::Abschnitt> abschnitte = abschluss.abschnitte(karten.szenen, karten.abbildung, fortschritt);
  if (abschnitte.empty()) throw ffmpeg::RenderFehler(CODE_KEINE_SZENEN, std::string(KEINE_SZENEN_TEXT));
  fortschritt.melden(PROZENT_ABSCHNITTE_GEWAEHLT);

  const std::string name = _ergebnis_name(auftrag.anfrage.match_label, umgebung.highlights_ordner);
  const fs::path ziel = umgebung.highlights_ordner / name;
  const fs::path arbeit = umgebung.highlights_ordner / arbeitsname(name);
  // From here on a working-name file may exist, so the clean-up starts here; an error further up
  // has none to remove.
  try {
    const AuftragVorbereitung vorbereitung =
        _auftrag_vorbereiten(auftrag.anfrage, quell_groesse(probe), ordner, tafel_logo(sponsor), umgebung.schriften);
    ffmpeg::status_melden(rueck.status, STATUS_RENDERN);

    // Summed before anything is cut, because this one total serves the progress of the cuts, the
    // final step and the seam check, which compares the finished video with it.
    std::int64_t gesamt = 0;
    bool hat_karten = false;
    for (const szenen::Abschnitt& abschnitt : abschnitte) {
      gesamt += abschnitt.n_bilder();
      hat_karten = hat_karten || ist_karte(abschnitt);
    }
    // The plan weighs the usable cores against the configured parallelism. The card fonts are put
    // into the working folder only when a chosen section is a card; otherwise their entry stays
    // empty.
    const SchnittLage lage{umgebung, auftrag, probe, vorbereitung, spiel, fps, raster, ordner, gesamt,
                           schnitt_plan(platform::nutzbare_kerne(), umgebung.schnitt_parallel), karten.abbildung,
                           sponsor,
                           hat_karten ? titel_schriften_bereitlegen(ordner, umgebung.schriften) : TitelSchriften{}};
    const GeschnitteneAbschnitte geschnitten = abschnitte_schneiden(lage, abschnitte, fortschritt, rueck.abbruch);

    abschluss_schreiben(lage, geschnitten.liste, arbeit, abschluss, rueck, fortschritt);
    // Needs the finished working-name video and so stands between the final step and publishing.
    // Its finding goes into the result and does not stop publishing.
    const NahtBefund naht = naht_pruefen(umgebung.ffmpeg, arbeit, gesamt, rueck, fortschritt);

    veroeffentlichen(arbeit, ziel, abschluss.begleitdatei());
    // The licence companion is written only if sponsor material is really in the video, on a card
    // or within a cut section. A sponsor that was chosen but never shown leaves no such file.
    if (geschnitten.sponsor_gezeigt || hat_karten) {
      lizenz_sidecar_schreiben(ziel, auftrag.anfrage.gespeichert,
                               sponsor_ids(sponsor, hat_karten ? KartenImVideo::ja : KartenImVideo::nein,
                                           geschnitten.sponsor_gezeigt ? TafelGezeigt::ja : TafelGezeigt::nein));
    }
    fortschritt.melden(PROZENT_VEROEFFENTLICHT);
    fortschritt.melden(PROZENT_FERTIG);
    // The video is already published, so an error in removing the folder is swallowed: thrown, it
    // would turn a finished render into a failed one.
    std::error_code ignoriert;
    fs::remove_all(ordner, ignoriert);
    return RenderErgebnis{name, RenderWeg::genau, naht};
  } catch (...) {
    // Catches exceptions of every type and passes on the same one, so that the caller can still
    // tell a RenderFehler from others when it decides about the older path.
    arbeitsnamen_entfernen(arbeit);
    throw;
  }
}

}  // namespace fieldreel::render
