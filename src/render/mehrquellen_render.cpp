/*
 * Renders one video from several recordings: it plans scenes and cards, cuts each section into a
 * file of its own, joins these files and publishes the result. run_mehrquellen_job owns the work
 * folder and the error handling, rendern runs the steps. Sections start on the virtual axis, go
 * through card planning and the choice of the Abschluss on the planning axis, and return to the
 * virtual axis before they are matched to files. Sections are then prepared one after another,
 * since they share a running frame total and each game's pending title; only finished commands go
 * to the cutting pool.
 */
#include <system_error>

#include "common/json_zugriff.hpp"
#include "common/protokoll.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "platform/kerne.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render/abschnitt_filter.hpp"
#include "render/anfrage_form.hpp"
#include "render/arbeitsordner.hpp"
#include "render/begleitdateien.hpp"
#include "render/datei_schreiben.hpp"
#include "render/ergebnis_name.hpp"
#include "render/mehrquellen.hpp"
#include "render/mehrquellen_karten.hpp"
#include "render/render_konstanten.hpp"
#include "render/schnitt_pool.hpp"
#include "render/titeltafel.hpp"
#include "render/verbinden.hpp"
#include "render/veroeffentlichen.hpp"
#include "scenes/tore.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;
using nlohmann::json;
using szenen::Bruch;

namespace {

// A file whose rate differs from the raster by more than this is forced onto it.
constexpr double RATE_TOLERANZ = 0.000001;

// Pads to two digits so that folder names sort in game order: 3 gives "03", 12 gives "12", while
// 100 stays "100".
std::string zwei_stellen(std::size_t zahl) { return (zahl < 10 ? "0" : "") + std::to_string(zahl); }

// What one game draws: its folder with the overlay preparation, goal list,
// half length, and whether its title is still to be shown.
struct SpielLage {
  // Working folder of the commands for this game's sections, so what the preparation puts here can
  // be reached from them.
  fs::path ordner;
  AuftragVorbereitung vorbereitung;
  // Taken from this game's markers only; their times lie on the virtual axis, like the segments
  // they are compared with.
  std::vector<szenen::Marker> tor_markers;
  int halbzeit_s = szenen::HALFTIME_NOMINAL_SECONDS;
  // Set when the preparation yields a title and cleared by the first section that shows it, so
  // that a title appears once per game.
  bool titel_offen = false;
};

// The single-file reading of game g: its own title, logos, board, teams and
// half length, the request's group and settings (resolution "original": the
// files are scaled to the output size before the overlays), its axis markers.
json spiel_anfrage(const json& anfrage, const json& spiel, std::size_t g, const VirtuelleAchse& achse, bool mit_titel) {
  json einzeln = json::object();
  for (const char* schluessel : {"logos", "tafel", "teams", "halbzeitMinuten"}) {
    // Null members are left out, so that the single-file reader finds only keys that carry a
    // value.
    if (const json& wert = mitglied(spiel, schluessel); !wert.is_null()) einzeln[schluessel] = wert;
  }
  if (mit_titel) {
    if (const json& titel = mitglied(spiel, "titel"); !titel.is_null()) einzeln["titel"] = titel;
  }
  if (const json& gruppe = mitglied(anfrage, "groupId"); !gruppe.is_null()) einzeln["groupId"] = gruppe;
  // Works on a copy, so the request keeps its own resolution; settings that are no object are
  // replaced by an empty one, as a key is set next.
  json settings = mitglied(anfrage, "settings").is_object() ? mitglied(anfrage, "settings") : json::object();
  settings["resolution"] = "original";
  einzeln["settings"] = settings;
  json markers = json::array();
  for (const szenen::Marker& marker : achse.markers) {
    // A marker without a "spiel" entry counts as game 0.
    if (marker.roh.value("spiel", std::size_t{0}) == g) markers.push_back(szenen::marker_als_json(marker));
  }
  einzeln["markers"] = std::move(markers);
  return einzeln;
}

// Yields one entry per game in request order, so the index g is also the game number by which
// files, title cards and photo cards look up their entry. Each game gets its own folder (spiel_00,
// spiel_01, ...), because the overlay files of different games would otherwise share one place.
std::vector<SpielLage> spiele_vorbereiten(const json& anfrage, const VirtuelleAchse& achse, Groesse groesse,
                                          const fs::path& ordner, const std::optional<SponsorAuswahl>& sponsor,
                                          const SchriftQuelle& schriften) {
  const json& spiele = mitglied(anfrage, "spiele");
  // With "ohne" only game 0 keeps its title; the later games are read without one, so titel_offen
  // depends on what the preparation makes of a request lacking it.
  const bool nur_erster = zwischentitel_art(anfrage) == "ohne";
  std::vector<SpielLage> lagen;
  for (std::size_t g = 0; g < spiele.size(); ++g) {
    const EinzelAnfrage einzeln = einzel_anfrage_lesen(spiel_anfrage(anfrage, spiele[g], g, achse, !nur_erster || g == 0));
    SpielLage lage;
    lage.ordner = ordner / ("spiel_" + zwei_stellen(g));
    fs::create_directories(lage.ordner);
    lage.vorbereitung = _auftrag_vorbereiten(einzeln, groesse, lage.ordner, tafel_logo(sponsor), schriften);
    lage.tor_markers = szenen::_tor_markers(einzeln.markers, std::nullopt);
    lage.halbzeit_s = einzeln.halbzeit_s;
    lage.titel_offen = lage.vorbereitung.titel.has_value();
    lagen.push_back(std::move(lage));
  }
  return lagen;
}

// What cutting needs, fixed for the whole job.
struct Lage {
  // The references point at objects of the caller, so a Lage must not outlive the rendern call
  // that builds it.
  const RenderUmgebung& umgebung;
  const MehrquellenSzenen& szenen;
  Groesse groesse;
  Bruch fps;
  // Titles are shown on card sections of their own, so file sections must not draw them as well.
  bool titeltafeln = false;
  // Splits the usable cores: how many cuts run at once and how many threads each of them gets.
  SchnittPlan plan;
  const MehrquellenKarten& karten;
  TitelSchriften karten_schriften;  // in the first game's folder, when there are sponsor cards
};

// One section ready to run: the command, its entry in the join list, and whether its overlays
// showed the sponsor. Nothing has been executed at this point.
struct Vorbereitet {
  Schnitt schnitt;
  ListenEintrag eintrag;
  bool sponsor_gezeigt = false;
};

// Prepares a title card of n frames. `vorher` is the number of output frames before it; the sound
// length is derived from that position together with n, and the same holds for the other two kinds
// of section. Drawing the card settles the game's title, so no later section repeats it.
Vorbereitet karte_vorbereiten(const Lage& lage, SpielLage& spiel, std::int64_t n, std::int64_t vorher,
                              const fs::path& ziel) {
  const std::string graph = titeltafel_filter(spiel.vorbereitung, (Bruch(n) / lage.fps).als_double());
  spiel.titel_offen = false;
  const std::string ton = ton_filter(ton_proben(vorher, n, lage.fps), TonQuelle::stille, Blende::ja, 0);
  const ffmpeg::FfmpegAuftrag lauf{
      .befehl = titeltafel_befehl(lage.umgebung.ffmpeg, n, lage.fps, lage.groesse.breite, lage.groesse.hoehe, graph, ton,
                                  ziel, lage.plan.threads_je_schnitt),
      .dauer_s = (Bruch(n) / lage.fps).als_double(),
      .arbeitsordner = spiel.ordner};
  // The list entry holds the bare file name, because the cuts and the list are both placed in the
  // job's folder.
  return {Schnitt{lauf, n}, {ziel.filename().string(), n}, false};
}

// A photo or sponsor card, silent like the cards of the single-file path.
Vorbereitet bildkarte_vorbereiten(const Lage& lage, const std::vector<SpielLage>& spiele,
                                  const szenen::Abschnitt& abschnitt, std::int64_t vorher, const fs::path& ziel) {
  const std::int64_t n = abschnitt.n_bilder();
  // Unlike a title card, this card asks for its silence without a fade.
  const KartenAusgabe ausgabe{lage.umgebung.ffmpeg, n, lage.fps, lage.groesse.breite, lage.groesse.hoehe, ziel,
                              ton_filter(ton_proben(vorher, n, lage.fps), TonQuelle::stille, Blende::nein, 0)};
  KartenLauf karte = karten_lauf(abschnitt, lage.karten, ausgabe, lage.karten_schriften);
  // The command has to run in the folder karten_lauf names, since the fonts of the sponsor cards
  // are laid out only in the first game's folder.
  const ffmpeg::FfmpegAuftrag lauf{.befehl = std::move(karte.befehl),
                                   .dauer_s = (Bruch(n) / lage.fps).als_double(),
                                   .arbeitsordner = spiele.at(karte.spiel).ordner};
  return {Schnitt{lauf, n}, {ziel.filename().string(), n}, false};
}

// Prepares a cut from file k. The section's position is on the virtual axis; overlays and match
// clock keep using that axis, while the seek position is converted to frames within the file.
// Section number i goes into the overlay filter together with the game's folder.
Vorbereitet datei_vorbereiten(const Lage& lage, SpielLage& spiel, const szenen::Abschnitt& abschnitt, std::size_t k,
                              std::size_t i, std::int64_t vorher, const fs::path& ziel) {
  const MehrQuelle& quelle = lage.szenen.quellen.at(k);
  const AchsenDatei& datei = lage.szenen.achse.dateien.at(k);
  const Bruch& fps = lage.fps;
  const std::int64_t s = abschnitt.s_bild;
  const std::int64_t n = abschnitt.n_bilder();
  const szenen::Segment segment{(Bruch(s) / fps).als_double(), (Bruch(s + n) / fps).als_double()};
  // Frames from the start of the file. With 25 frames per second, a file starting at 1000 s and s
  // = 25250, this is 25250 - 25000 = 250, ten seconds into the file. A section may begin slightly
  // before its file, as dateien_zuordnen checks only the middle with a tolerance of one frame,
  // hence the lower bound of 0.
  const std::int64_t k_lokal = std::max<std::int64_t>(0, (Bruch(s) - szenen::sekunden_bruch(datei.von_s) * fps).gerundet());
  const double basis = uhr_basis_abschnitt(lage.szenen.achse, k, segment.start, spiel.halbzeit_s);
  // Without title cards the first file section of the game carries the title as an overlay. The
  // decision is taken before the flag is cleared; with title cards the flag is left alone here.
  const bool mit_titel = spiel.titel_offen && !lage.titeltafeln;
  spiel.titel_offen = spiel.titel_offen && !mit_titel;

  // Width and height can be dereferenced because mehrquellen_groesse has already rejected sources
  // without them; the same holds for the frame rate through quellen_proben.
  const bool skaliert = Groesse{*quelle.probe.breite, *quelle.probe.hoehe} != lage.groesse;
  // The overlay graph reads from this label, so it must match the output of the scaling step
  // below: [vqs] when there is one, otherwise the unscaled [vq].
  const std::string eingang = skaliert ? "[vqs]" : "[vq]";
  const AbschnittFilter filter = _abschnitt_filter(spiel.vorbereitung, segment, static_cast<int>(i), spiel.tor_markers,
                                                   basis, spiel.ordner, eingang, mit_titel);
  // Scaling comes before the overlays, which are prepared for the output size. Sections of
  // differently sized files then leave with the same dimensions and square pixels, as joining them
  // needs.
  const std::string vorspann = skaliert ? "[vq]scale=" + std::to_string(lage.groesse.breite) + ":" +
                                              std::to_string(lage.groesse.hoehe) + ":flags=bicubic,setsar=1[vqs];"
                                        : "";
  const double eigene_rate = *quelle.probe.fps;
  // A constant rate also counts as variable when it is not the raster's rate: a 50 fps file on a
  // 25 fps raster takes the variable path, since counting its own frames would give the wrong
  // times.
  const bool variabel = quelle.probe.vfr.value_or(false) || std::abs(eigene_rate - fps.als_double()) > RATE_TOLERANZ;
  const Bildraster raster = variabel ? Bildraster::variabel : Bildraster::konstant;
  // The lead from vfr_suche goes on to the sound filter, so that picture and sound of a variable
  // source start at the same point; the constant path has no such lead.
  const std::int64_t vorlauf = variabel ? vfr_suche(k_lokal, fps).vorlauf_proben : 0;
  const AbschnittAngaben a{
      .ffmpeg = lage.umgebung.ffmpeg,
      .quelle = quelle.pfad,
      .k = k_lokal,
      .n = n,
      .fps = fps,
      .video_filter = vorspann + filter.graph,
      .extra_eingaben = filter.eingaben,
      .ton = ton_filter(ton_proben(vorher, n, fps), quelle.probe.hat_ton ? TonQuelle::quelle : TonQuelle::stille,
                        Blende::ja, vorlauf),
      .ziel = ziel,
      .raster = raster,
      .threads = lage.plan.threads_je_schnitt,
  };
  const ffmpeg::FfmpegAuftrag lauf{
      .befehl = abschnitt_befehl(a), .dauer_s = (Bruch(n) / fps).als_double(), .arbeitsordner = spiel.ordner};
  return {Schnitt{lauf, n}, {ziel.filename().string(), n}, filter.sponsor_gezeigt};
}

// gesamt_bilder is the sum of the frame counts in `liste`, which keeps the order of the sections.
struct Geschnitten {
  std::vector<ListenEintrag> liste;
  std::int64_t gesamt_bilder = 0;
  bool sponsor_gezeigt = false;
};

// Works in two passes: first every section is turned into a command in output order, then all
// commands are run. The first pass must stay sequential, because each section needs the frames
// before it and may use up its game's title.
Geschnitten alle_schneiden(const Lage& lage, std::vector<SpielLage>& spiele,
                           const std::vector<szenen::Abschnitt>& abschnitte, const fs::path& ordner,
                           ffmpeg::Fortschritt& fortschritt, const platform::Abbruch& abbruch) {
  Geschnitten ergebnis;
  std::vector<Schnitt> schnitte;
  for (std::size_t i = 0; i < abschnitte.size(); ++i) {
    const szenen::Abschnitt& abschnitt = abschnitte[i];
    const fs::path ziel = ordner / abschnitt_dateiname(static_cast<int>(i));
    Vorbereitet vorbereitet;
    // The key in `zusatz` decides the kind of section and which game or file it draws from. A
    // section with no known kind has no picture source and fails the job before anything is cut.
    if (const auto karte = abschnitt.zusatz.find("titeltafel"); karte != abschnitt.zusatz.end()) {
      vorbereitet = karte_vorbereiten(lage, spiele.at(karte->get<std::size_t>()), abschnitt.n_bilder(),
                                      ergebnis.gesamt_bilder, ziel);
    } else if (const auto datei = abschnitt.zusatz.find("datei"); datei != abschnitt.zusatz.end()) {
      const std::size_t k = datei->get<std::size_t>();
      vorbereitet = datei_vorbereiten(lage, spiele.at(lage.szenen.achse.dateien.at(k).spiel), abschnitt, k, i,
                                      ergebnis.gesamt_bilder, ziel);
    } else if (ist_karte(abschnitt)) {
      vorbereitet = bildkarte_vorbereiten(lage, spiele, abschnitt, ergebnis.gesamt_bilder, ziel);
    } else {
      throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Abschnitt " + std::to_string(i) + " ohne Quelle");
    }
    // An empty section would put an entry without frames into the join list, so it ends the job
    // here.
    if (vorbereitet.eintrag.n_bilder < 1) throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Abschnitt ohne Bilder");
    // Sections of 100, 75 and 120 frames thus see 0, 100 and 175 frames before them, and the total
    // becomes 295. The join and the seam check later rely on this total.
    ergebnis.gesamt_bilder += vorbereitet.eintrag.n_bilder;
    ergebnis.sponsor_gezeigt = ergebnis.sponsor_gezeigt || vorbereitet.sponsor_gezeigt;
    schnitte.push_back(std::move(vorbereitet.schnitt));
    ergebnis.liste.push_back(std::move(vorbereitet.eintrag));
  }
  schnitte_ausfuehren(schnitte, lage.plan.gleichzeitig,
                      fortschritt.bereich(PROZENT_ABSCHNITTE_GEWAEHLT, PROZENT_GESCHNITTEN), abbruch);
  protokoll("Zusammenschnitt aus " + std::to_string(lage.szenen.quellen.size()) + " Dateien: " +
            std::to_string(ergebnis.liste.size()) + " Abschnitte geschnitten");
  return ergebnis;
}

// Asks the sections that are really rendered, not the plan, as the Abschluss may return a
// different selection.
bool hat_sponsor_karte(const std::vector<szenen::Abschnitt>& abschnitte) {
  return std::any_of(abschnitte.begin(), abschnitte.end(), [](const auto& a) { return a.zusatz.contains("sponsor"); });
}

// Carries out the whole job inside `ordner`. The result is written under a working name first and
// takes its final name only after the seam check, so an unfinished video never appears under the
// name users see.
RenderErgebnis rendern(const json& anfrage, const std::vector<fs::path>& pfade, const fs::path& logo_ordner,
                       const RenderUmgebung& umgebung, ffmpeg::ProbeCache& proben, const Rueckmeldung& rueck,
                       ffmpeg::Fortschritt& fortschritt, Abschluss& abschluss, const fs::path& ordner) {
  const MehrquellenSzenen szenen = szenen_mehrquellen(anfrage, pfade, umgebung.ffmpeg, proben);
  // Fails on unknown sizes or mixed aspect ratios before any cutting time is spent.
  const Groesse groesse = mehrquellen_groesse(szenen.quellen, mitglied(mitglied(anfrage, "settings"), "resolution"));
  // Cards alone do not make a video: at least one section must come from a recording.
  const bool geschnitten = std::any_of(szenen.szenen.abschnitte.begin(), szenen.szenen.abschnitte.end(),
                                       [](const auto& a) { return a.zusatz.contains("datei"); });
  if (!geschnitten) throw ffmpeg::RenderFehler(CODE_KEINE_SZENEN, std::string(KEINE_SZENEN_TEXT));
  fortschritt.melden(PROZENT_SZENEN_GEFUNDEN);
  const MehrquellenKarten karten = mehrquellen_karten(anfrage, szenen, logo_ordner);
  std::vector<szenen::Abschnitt> abschnitte = abschluss.abschnitte(karten.plan.szenen, karten.plan.abbildung, fortschritt);
  // Must come before dateien_zuordnen, which compares sections with file borders on the virtual
  // axis; positions still shifted by inserted cards would hit the wrong file or none.
  auf_render_achse(abschnitte, karten.plan.abbildung, szenen.szenen.fps);
  // Assigned anew, because the borders may have changed since szenen_mehrquellen did it.
  dateien_zuordnen(abschnitte, szenen.achse, szenen.szenen.fps);
  if (abschnitte.empty()) throw ffmpeg::RenderFehler(CODE_KEINE_SZENEN, std::string(KEINE_SZENEN_TEXT));
  fortschritt.melden(PROZENT_ABSCHNITTE_GEWAEHLT);

  const bool persoenlich = ist_persoenlich(anfrage);
  const std::string name = persoenlich ? persoenlich_name(anfrage, umgebung.highlights_ordner)
                                       : _ergebnis_name(einzel_anfrage_lesen(anfrage).match_label, umgebung.highlights_ordner);
  const fs::path ziel = umgebung.highlights_ordner / name;
  const fs::path arbeit = umgebung.highlights_ordner / arbeitsname(name);
  try {
    std::vector<SpielLage> spiele =
        spiele_vorbereiten(anfrage, szenen.achse, groesse, ordner, karten.sponsor, umgebung.schriften);
    ffmpeg::status_melden(rueck.status, STATUS_RENDERN);
    const bool sponsor_karten = hat_sponsor_karte(abschnitte);
    // The members are filled in declaration order. The card fonts are laid out only when a sponsor
    // card remains; front() exists because a request without games has already been refused.
    const Lage lage{umgebung, szenen, groesse, szenen.szenen.fps, zwischentitel_art(anfrage) == "titeltafel",
                    schnitt_plan(platform::nutzbare_kerne(), umgebung.schnitt_parallel), karten,
                    sponsor_karten ? titel_schriften_bereitlegen(spiele.front().ordner, umgebung.schriften)
                                   : TitelSchriften{}};
    const Geschnitten schnitte = alle_schneiden(lage, spiele, abschnitte, ordner, fortschritt, rueck.abbruch);

    fortschritt.melden(PROZENT_GESCHNITTEN);
    const fs::path liste = ordner / "liste.txt";
    datei_schreiben(liste, concat_liste_text(schnitte.liste, lage.fps), "Datei nicht geschrieben (liste.txt)");
    ffmpeg::status_melden(rueck.status, STATUS_TON_MISCHEN);
    // Joins the cuts named in the list into the working file; the frame total and rate tell the
    // Abschluss how long the video has to be.
    abschluss.abschliessen({.ffmpeg = umgebung.ffmpeg, .liste = liste, .arbeitsordner = ordner, .ziel = arbeit,
                            .gesamt_bilder = schnitte.gesamt_bilder, .fps = lage.fps, .hat_ton = szenen.szenen.hat_ton,
                            .fortschritt = &fortschritt, .abbruch = rueck.abbruch});
    fortschritt.melden(PROZENT_ABGESCHLOSSEN);
    // Checks the joined file while it still has its working name, so an exception here prevents
    // publication.
    const NahtBefund naht = naht_pruefen(umgebung.ffmpeg, arbeit, schnitte.gesamt_bilder, rueck, fortschritt);

    veroeffentlichen(arbeit, ziel, abschluss.begleitdatei());
    // The licence file is needed for a personal video and whenever a sponsor was visible, be it on
    // a card or on the board. Which of the two applied is passed on, so that only sponsors really
    // shown are named.
    if (persoenlich || sponsor_karten || schnitte.sponsor_gezeigt) {
      lizenz_sidecar_schreiben(ziel, lizenz_auszug(anfrage),
                               sponsor_ids(karten.sponsor, sponsor_karten ? KartenImVideo::ja : KartenImVideo::nein,
                                           schnitte.sponsor_gezeigt ? TafelGezeigt::ja : TafelGezeigt::nein));
    }
    fortschritt.melden(PROZENT_VEROEFFENTLICHT);
    return RenderErgebnis{name, RenderWeg::genau, naht};
  } catch (...) {
    // Removes the working file after any failure, a cancelled job included, and passes the error
    // on unchanged.
    arbeitsnamen_entfernen(arbeit);
    throw;
  }
}

}  // namespace

// Gives the job a fresh work folder and lets only RenderFehler reach the caller for standard
// exceptions. After success the folder is removed, after a cancel it is discarded, and after other
// errors it stays.
RenderErgebnis run_mehrquellen_job(const MehrquellenAuftrag& auftrag, const RenderUmgebung& umgebung,
                                   ffmpeg::ProbeCache& proben, const Rueckmeldung& rueck, Abschluss& abschluss) {
  RenderArbeitsordner ordner(umgebung.arbeitsordner, umgebung.cache_ordner);
  ffmpeg::Fortschritt fortschritt(rueck.fortschritt);
  try {
    const fs::path arbeitsordner = ordner.neu();
    // The request is normalised once here, so that scene search, card planning, naming and the
    // licence file all read the same titles.
    RenderErgebnis ergebnis =
        rendern(auftrag_normiert(auftrag.anfrage), auftrag.quellen,
                auftrag.sponsor_ordner.value_or(umgebung.sponsoren_ordner), umgebung, proben, rueck, fortschritt,
                abschluss, arbeitsordner);
    // A folder that cannot be removed must not turn a finished render into a failure, so the error
    // code is dropped.
    std::error_code ignoriert;
    fs::remove_all(arbeitsordner, ignoriert);  // kept only after a failure, for diagnosis
    fortschritt.melden(PROZENT_FERTIG);
    return ergebnis;
  } catch (const ffmpeg::RenderFehler& fehler) {
    // A cancel is no fault to diagnose, so its folder goes at once; the error keeps its own code
    // either way.
    if (fehler.code == ffmpeg::CODE_ABGEBROCHEN) ordner.verwerfen();
    throw;
  } catch (const std::exception& fehler) {
    protokoll("Zusammenschnitt aus mehreren Dateien gescheitert (" + ffmpeg::text_ende(grund_von(fehler), 600) + ")");
    throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, grund_von(fehler));
  }
}

}  // namespace fieldreel::render
