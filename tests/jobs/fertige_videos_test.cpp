// Finished videos in the job list: what the folder listing shows after a
// restart, the summaries from the companion files, videos that vanish, and the
// companion caches that read a file again only when it changed.

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>

#include "common/zeit.hpp"
#include "jobs/highlight_job.hpp"
#include "render/begleitdateien.hpp"
#include "warteschlangen_umgebung.hpp"

namespace fieldreel::test {
namespace {

const json SIDECAR{{"format", "fieldreel-musik-sidecar"},
                   {"version", 1},
                   {"track_id", "0a1b2c3d-0000-4000-8000-0000000000f1"},
                   {"credit", {{"titel", "Lied"}, {"kuenstler", "Band"}, {"credit_text", "Lied von Band"}}},
                   {"ausrichtung", "takt"},
                   {"anker", {{"art", "tor"}, {"quelle", "szene"}, {"t_ausgabe", 3.5}, {"abweichung_ms", 12}}},
                   {"treffer", {{"downbeat", 3}, {"beat", 1}, {"keiner", 0}}},
                   {"abdeckung", 0.9},
                   {"einsatz", 0.5},
                   {"musik_ende", 60.0}};

// Without an "umfang" key this note is of the single-file form, so its summary has exactly src,
// groupId and groupName.
const json VERMERK{{"format", "fieldreel-lizenz-sidecar"}, {"version", 1}, {"src", "A.mp4"},
                   {"groupId", "g1"},  {"groupName", "U17"}};

class FertigeVideos : public WarteschlangenUmgebung {
 protected:
  // The default content has no moov box and no music marker, so such a video counts as one without
  // music unless a companion file says otherwise.
  fs::path video(const std::string& name, const std::string& inhalt = "video") {
    return lege_an(highlights() / name, inhalt);
  }
  static void json_datei(const fs::path& pfad, const json& inhalt) { lege_an(pfad, inhalt.dump()); }
  // Sets access and modification time alike. The last argument is the microsecond part, so it must
  // stay below 1000000. A failing ASSERT here leaves only this helper: the calling test is marked
  // as failed but runs on.
  static void mtime_setzen(const fs::path& pfad, std::time_t sekunden, long mikro) {
    const timeval zeiten[2] = {{sekunden, mikro}, {sekunden, mikro}};
    ASSERT_EQ(::utimes(pfad.c_str(), zeiten), 0);
  }
  // Asks the queue anew on each call and keeps the order of the list, so comparing the result also
  // checks the sorting.
  std::vector<std::string> ids() {
    std::vector<std::string> aus;
    for (const json& job : ws().liste()) aus.push_back(job["id"]);
    return aus;
  }
};

TEST_F(FertigeVideos, NachNeustartErscheinenFertigeVideosMitBegleitdaten) {
  render_->drehbuch("Spiel", Drehbuch{{}, Ende::datei, "Highlights_Spiel_20250101_120000.mp4"});
  ws().starten();
  const std::string id = ws().einreihen(auftrag("Spiel")).value();
  abwarten();
  const fs::path ergebnis = highlights() / "Highlights_Spiel_20250101_120000.mp4";
  // The companion paths are derived from the video's path, so the files must be written for
  // exactly the name the script gave the result.
  json_datei(render::sidecar_pfad(ergebnis), SIDECAR);
  json_datei(render::lizenz_sidecar_pfad(ergebnis), VERMERK);
  // The quarter second can only come from the file's modification time, since the name carries
  // whole seconds. That is how the check of createdAt below tells the two sources apart.
  mtime_setzen(ergebnis, 1735732800, 250000);

  neue_warteschlange();  // nothing of the old table survives
  const std::vector<json> liste = ws().liste();
  ASSERT_EQ(liste.size(), 1u);
  const json& eintrag = liste[0];
  // The random id of the job is lost with the table. A record from disk uses its path relative to
  // the videos folder as id, the same value as resultFile.
  EXPECT_NE(eintrag["id"], id);
  EXPECT_EQ(eintrag["id"], "Highlights/Highlights_Spiel_20250101_120000.mp4");
  EXPECT_EQ(eintrag["resultFile"], eintrag["id"]);
  EXPECT_EQ(eintrag["kind"], "highlight");
  EXPECT_EQ(eintrag["status"], "done");
  EXPECT_EQ(eintrag["progress"], 100.0);
  EXPECT_EQ(eintrag["matchLabel"], "Spiel");
  // The expected text goes through the same local-time formatter, so the check holds in whatever
  // time zone the test runs.
  EXPECT_EQ(eintrag["createdAt"],
            iso_ortszeit(std::chrono::system_clock::from_time_t(1735732800) + std::chrono::microseconds(250000)));
  EXPECT_EQ(eintrag["musik"]["track_id"], "0a1b2c3d-0000-4000-8000-0000000000f1");
  EXPECT_EQ(eintrag["musik"]["titel"], "Lied");
  // The credit in SIDECAR has no "lizenz". The summary still carries the key, as null, so a reader
  // of the list need not test for its presence.
  EXPECT_TRUE(eintrag["musik"]["lizenz"].is_null());
  // The anchor is cut down to three fields: t_ausgabe (3.5 in SIDECAR) must not reach the list.
  EXPECT_EQ(eintrag["plan"]["anker"], (json{{"art", "tor"}, {"quelle", "szene"}, {"abweichung_ms", 12}}));
  EXPECT_EQ(eintrag["plan"]["musik_ende"], 60.0);
  EXPECT_EQ(eintrag["musikNennungFehlt"], false);
  EXPECT_EQ(eintrag["quelle"], (json{{"src", "A.mp4"}, {"groupId", "g1"}, {"groupName", "U17"}}));
  // Keys with a leading underscore must not show up in a listed record.
  for (const auto& [schluessel, wert] : eintrag.items()) EXPECT_NE(schluessel.front(), '_') << schluessel;
}

TEST_F(FertigeVideos, OrdnerlisteZeigtNurFertigeVideosAbsteigend) {
  video("Highlights_A_20250101_120000.mp4");
  // The upper-case extension checks that the video type is recognised regardless of case.
  video("Highlights_B_20250102_120000.MOV");
  video("Persoenlich_2025-03-01_a1b2.webm");
  // From here on come the entries that must stay out: a render in progress by its prefix, a text
  // file, a companion file, a video in a subfolder, a directory named like a video and a link
  // whose target does not exist.
  video("_rendering_Highlights_C_20250103_120000.mp4");
  video("notiz.txt");
  lege_an(render::sidecar_pfad(highlights() / "Highlights_A_20250101_120000.mp4"), SIDECAR.dump());
  lege_an(highlights() / "Export" / "Highlights_A_20250101_120000 (mit Musik-Nennung).mp4", "x");
  fs::create_directories(highlights() / "ordner.mp4");
  fs::create_symlink("gibt-es-nicht.mp4", highlights() / "toter_link.mp4");

  EXPECT_EQ(ids(), (std::vector<std::string>{"Highlights/Persoenlich_2025-03-01_a1b2.webm",
                                             "Highlights/Highlights_B_20250102_120000.MOV",
                                             "Highlights/Highlights_A_20250101_120000.mp4"}));
  const std::vector<json> liste = ws().liste();
  EXPECT_EQ(liste[0]["matchLabel"], "Deine Highlights · 01.03.2025");
  EXPECT_EQ(liste[1]["matchLabel"], "B");
}

TEST_F(FertigeVideos, VideoEinesJobsErscheintNurEinmal) {
  render_->drehbuch("Doppelt", Drehbuch{{}, Ende::datei, "doppelt.mp4"});
  ws().starten();
  const std::string id = ws().einreihen(auftrag("Doppelt")).value();
  abwarten();
  // The result lies in the folder and would also qualify as a disk record. The entry of the job
  // wins, which shows in the id being the job's and not the path.
  EXPECT_EQ(ids(), std::vector<std::string>{id});
}

TEST_F(FertigeVideos, GeloeschtesVideoVerschwindetAusListeUndSpeicher) {
  render_->drehbuch("Weg", Drehbuch{{}, Ende::datei, "weg.mp4"});
  ws().starten();
  const std::string id = ws().einreihen(auftrag("Weg")).value();
  abwarten();
  ASSERT_EQ(ids(), std::vector<std::string>{id});

  fs::remove(highlights() / "weg.mp4");
  // A done job whose file is gone is no longer listed. A failed job, which has no file to lose, is
  // treated differently, as FehlschlagBleibtInDerListe shows.
  EXPECT_TRUE(ids().empty());
  // Back on disk it is a disk record: the job itself left the table.
  video("weg.mp4");
  EXPECT_EQ(ids(), std::vector<std::string>{"Highlights/weg.mp4"});
}

TEST_F(FertigeVideos, FehlschlagBleibtInDerListe) {
  Drehbuch buch{{}, Ende::render_fehler};
  buch.fehler_code = "keine_szenen";
  render_->drehbuch("Leer", buch);
  ws().starten();
  const std::string id = ws().einreihen(auftrag("Leer")).value();
  abwarten();
  EXPECT_EQ(ids(), std::vector<std::string>{id});
  // Asked twice on purpose: the first listing must not drop the failed job either.
  EXPECT_EQ(ids(), std::vector<std::string>{id});
}

// A file of one "moov" box whose body holds the music marker (as the final mix writes it).
std::string mp4_mit_kennung() {
  const std::string koerper = "....description fieldreel-musik:0a1b2c3d-0000-4000-8000-0000000000f1";
  // The size of an MP4 box counts its own header, four bytes of length and four of type. Here the
  // body has 68 characters, so the box is 76 bytes long.
  const std::uint32_t groesse = static_cast<std::uint32_t>(8 + koerper.size());
  std::string box;
  // Box sizes are big-endian, so the highest byte goes first: 76 becomes 00 00 00 4C.
  for (int verschiebung : {24, 16, 8, 0}) box.push_back(static_cast<char>((groesse >> verschiebung) & 0xFF));
  return box + "moov" + koerper;
}

TEST_F(FertigeVideos, MusikNennungFehltJeNachBegleitdateiUndKennung) {
  video("mit_begleitdatei.mp4");
  json_datei(render::sidecar_pfad(highlights() / "mit_begleitdatei.mp4"), SIDECAR);
  video("kaputte_begleitdatei.mp4");
  lege_an(render::sidecar_pfad(highlights() / "kaputte_begleitdatei.mp4"), "{nicht json");
  video("nur_kennung.mp4", mp4_mit_kennung());
  video("ohne_musik.mp4");

  std::map<std::string, json> nach_name;
  for (const json& job : ws().liste()) nach_name[job["id"]] = job;
  // Uses at() so that a video missing from the list throws instead of passing as an empty record.
  const auto fehlt = [&](const std::string& name) { return nach_name.at("Highlights/" + name)["musikNennungFehlt"]; };
  EXPECT_EQ(fehlt("mit_begleitdatei.mp4"), false);
  // A companion file that cannot be parsed counts as a missing credit even though the video itself
  // has no marker, while musik and plan stay null.
  EXPECT_EQ(fehlt("kaputte_begleitdatei.mp4"), true);
  EXPECT_TRUE(nach_name.at("Highlights/kaputte_begleitdatei.mp4")["musik"].is_null());
  EXPECT_TRUE(nach_name.at("Highlights/kaputte_begleitdatei.mp4")["plan"].is_null());
  EXPECT_EQ(fehlt("nur_kennung.mp4"), true);
  EXPECT_EQ(fehlt("ohne_musik.mp4"), false);

  EXPECT_TRUE(ws().begleit_cache().sidecar_kaputt(highlights() / "kaputte_begleitdatei.mp4"));
  EXPECT_FALSE(ws().begleit_cache().sidecar_kaputt(highlights() / "mit_begleitdatei.mp4"));
  // A companion file that does not exist is not a broken one.
  EXPECT_FALSE(ws().begleit_cache().sidecar_kaputt(highlights() / "ohne_musik.mp4"));
}

TEST_F(FertigeVideos, BegleitdateiWirdNurNachAenderungNeuGelesen) {
  const fs::path film = video("Highlights_Lied_20250101_120000.mp4");
  const fs::path begleit = render::sidecar_pfad(film);
  json_datei(begleit, SIDECAR);
  mtime_setzen(begleit, 1735732800, 0);

  ASSERT_EQ(ws().liste().at(0)["musik"]["titel"], "Lied");
  const std::size_t nach_erstem = ws().begleit_cache().lesevorgaenge();
  EXPECT_GT(nach_erstem, 0u);
  ASSERT_EQ(ws().liste().at(0)["musik"]["titel"], "Lied");
  EXPECT_EQ(ws().begleit_cache().lesevorgaenge(), nach_erstem);

  json neu = SIDECAR;
  neu["credit"]["titel"] = "Anderes Lied";
  json_datei(begleit, neu);
  // Writing the file sets its time to now, so the time is fixed afterwards, one second past the
  // earlier stamp.
  mtime_setzen(begleit, 1735732801, 0);
  EXPECT_EQ(ws().liste().at(0)["musik"]["titel"], "Anderes Lied");
  EXPECT_GT(ws().begleit_cache().lesevorgaenge(), nach_erstem);

  // Same modification time, other size: read again too.
  neu["credit"]["titel"] = "Noch ein anderes Lied";
  json_datei(begleit, neu);
  // Puts back the previous time, which leaves the size as the only difference in the stamp: the
  // new title is 21 characters long, the old one 12.
  mtime_setzen(begleit, 1735732801, 0);
  EXPECT_EQ(ws().liste().at(0)["musik"]["titel"], "Noch ein anderes Lied");
}

TEST_F(FertigeVideos, KennungWirdNachStempelGecacht) {
  const fs::path film = video("kennung.mp4", mp4_mit_kennung());
  jobs::BegleitCache& cache = ws().begleit_cache();
  EXPECT_TRUE(cache.musik_nennung_fehlt(film));
  const std::size_t gelesen = cache.lesevorgaenge();
  EXPECT_TRUE(cache.musik_nennung_fehlt(film));
  EXPECT_EQ(cache.lesevorgaenge(), gelesen);
  // Shrinks the file from 76 to 13 bytes, so its stamp differs even if the clock has not moved on.
  // The cached "true" must not survive that.
  lege_an(film, "kein mp4 mehr");
  EXPECT_FALSE(cache.musik_nennung_fehlt(film));
  EXPECT_FALSE(cache.musik_nennung_fehlt(highlights() / "gibt_es_nicht.mp4"));
}

TEST_F(FertigeVideos, VolleCachesWerdenGeleertUndLesenWeiterRichtig) {
  jobs::BegleitCache& cache = ws().begleit_cache();
  const fs::path ordner = wurzel_ / "viele";
  // Runs to BEGLEIT_CACHE_MAX + 1 inclusive, which is two entries more than the limit. Only the
  // companion files are created, as sidecar_lesen does not need the video itself.
  for (std::size_t i = 0; i <= jobs::BEGLEIT_CACHE_MAX + 1; ++i) {
    const fs::path film = ordner / ("v" + std::to_string(i) + ".mp4");
    lege_an(render::sidecar_pfad(film), SIDECAR.dump());
    EXPECT_FALSE(cache.sidecar_lesen(film).is_null());
  }
  // The first entry was dropped with the rest and is read again.
  const std::size_t vorher = cache.lesevorgaenge();
  EXPECT_FALSE(cache.sidecar_lesen(ordner / "v0.mp4").is_null());
  // Exactly one more read: v0 was no longer cached, and reading it again opens one file.
  EXPECT_EQ(cache.lesevorgaenge(), vorher + 1);
}

}  // namespace
}  // namespace fieldreel::test
