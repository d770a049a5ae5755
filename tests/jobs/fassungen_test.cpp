// The upload-version queue with a stand-in for the version itself: requests,
// the worker's way through an order, cancelling and acknowledging, renames,
// loading what a killed or older program left in fassungen.json, a second copy
// of the program, and the waits for memory and disk space.

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "anfrage_umgebung.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "jobs/fassungen_warteschlange.hpp"

namespace fieldreel::test {
namespace {

using jobs::FassungenWarteschlange;

// Has the form of a UUID, which teamId and kontoId both require. The tests use it for either.
constexpr const char* TEAM = "0a1b2c3d-0000-4000-8000-00000000000c";

// A version that writes "<stem>_HD.mp4" once the test lets it, or ends when cancelled.
class FalscheFassung {
 public:
  jobs::FassungMachen machen() {
    return [this](const fs::path& quelle, const fs::path& ordner, const render::UploadProfil& profil,
                  const render::ProzentMeldung& bei_fortschritt, const platform::Abbruch& abbruch) {
      // Reported before the mutex is taken, so the queue's callback does not run under it. The
      // list is expected to show this value as 12.3.
      bei_fortschritt(12.345);
      std::unique_lock<std::mutex> halter(lock_);
      laeuft_ = true;
      geaendert_.notify_all();
      // Nothing signals the condition variable when an order is cancelled, so the wait is cut into
      // slices of 10 ms and the cancel query is asked before each one.
      while (!frei_) {
        if (abbruch()) {
          laeuft_ = false;
          throw ffmpeg::RenderFehler(ffmpeg::CODE_ABGEBROCHEN, ffmpeg::ABGEBROCHEN_TEXT);
        }
        geaendert_.wait_for(halter, std::chrono::milliseconds(10));
      }
      laeuft_ = false;
      const std::string name = quelle.stem().string() + "_HD.mp4";
      std::ofstream(ordner / name) << "fassung";
      return render::FassungErgebnis{name, profil.name == "p7", profil.hoehe, std::string(profil.name)};
    };
  }
  // The gate stays open afterwards, so later versions run through without stopping.
  void freigeben() {
    std::lock_guard<std::mutex> halter(lock_);
    frei_ = true;
    geaendert_.notify_all();
  }
  // Call this before freigeben. With the gate already open, laeuft_ is set and cleared within one
  // hold of the mutex, and a waiting test would never see it true.
  bool laeuft_an() {
    std::unique_lock<std::mutex> halter(lock_);
    return geaendert_.wait_for(halter, std::chrono::seconds(20), [&] { return laeuft_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable geaendert_;
  bool frei_ = false;
  bool laeuft_ = false;
};

// Polls every 10 ms, for about 20 s in all, then asks one last time. For states that the worker
// thread reaches on its own and does not announce to the test.
bool warte_auf(const std::function<bool()>& bedingung) {
  for (int i = 0; i < 2000; ++i) {
    if (bedingung()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return bedingung();
}

class FassungenTest : public AnfrageUmgebung {
 protected:
  jobs::FassungenUmgebung umgebung() {
    jobs::FassungenUmgebung u;
    u.machen = fassung_.machen();
    u.sperre_takt = std::chrono::milliseconds(50);
    u.pruef_takt = std::chrono::milliseconds(20);
    return u;
  }
  // Loads the saved orders but does not start the worker. A test that needs its orders to stay
  // waiting simply leaves out starten.
  std::unique_ptr<FassungenWarteschlange> neue(jobs::FassungenUmgebung u) {
    auto ws = std::make_unique<FassungenWarteschlange>(orte(), belegungen_, std::move(u));
    ws->laden();
    return ws;
  }
  std::unique_ptr<FassungenWarteschlange> neue() { return neue(umgebung()); }

  static json auftrag(FassungenWarteschlange& ws, const std::string& id) {
    // The copy is needed: liste() returns a temporary, and a loop directly over its array could
    // outlive it.
    const json liste = ws.liste().koerper["auftraege"];
    for (const json& a : liste)
      if (a["id"] == id) return a;
    // Null stands for an order that is not listed. Indexing such a null value gives null again, so
    // a condition like status == "fertig" is just false and warte_auf keeps polling.
    return nullptr;
  }
  // For orders that must be new: 202 is expected, whereas a repeated request answers 200.
  static std::string anlegen(FassungenWarteschlange& ws, const std::string& datei, const std::string& profil = "p5") {
    const HandlerAntwort antwort = ws.anlegen({{"file", datei}, {"profil", profil}});
    EXPECT_EQ(antwort.status, 202) << antwort.koerper.dump();
    return antwort.koerper.value("id", "");
  }
  json datei_inhalt() const {
    std::ifstream ein(orte().fassungen_pfad());
    // With exceptions switched off, a file that does not parse gives a discarded value instead of
    // throwing.
    return json::parse(ein, nullptr, false);
  }

  // The queues hold references into both members. They are locals of the tests and so are
  // destroyed before the fixture.
  FalscheFassung fassung_;
  platform::Belegungen belegungen_;
};

TEST_F(FassungenTest, ZweiteAnfrageGibtDenErstenAuftrag) {
  auto ws = neue();
  const std::string id = anlegen(*ws, "Videos/A.mp4");
  // "A.mp4" and "Videos/A.mp4" mean the same recording, so with the same profile the id of the
  // first order comes back. The worker is not started, so that order is certainly still open.
  const HandlerAntwort zweite = ws->anlegen({{"file", "A.mp4"}, {"profil", "p5"}});
  EXPECT_EQ(zweite.status, 200);
  EXPECT_EQ(zweite.koerper, json({{"id", id}}));
  EXPECT_NE(anlegen(*ws, "A.mp4", "p7"), id) << "another profile is another order";
  EXPECT_EQ(datei_inhalt()["auftraege"].size(), 2u) << "every new order is saved";
  EXPECT_EQ(datei_inhalt()["version"], 1);
}

TEST_F(FassungenTest, UngueltigeAnfragen) {
  lege_an(videos() / "_downscaling_A_HD.mp4", "x");
  lege_an(videos() / "notiz.txt", "x");
  // This file exists, so "../aussen.mp4" can only fail because it leads out of the video folder.
  lege_an(orte().dokumente_fieldreel() / "aussen.mp4", "x");
  struct Fall {
    json koerper;
    int status;
    std::string fehler;
  };
  // The 404 cases cover a missing video, an unfinished "_downscaling_" file, a wrong extension,
  // paths that leave the folder and a file that is no string, which is reported with an empty
  // name. The 400 cases cover an unknown or absent profile, a nachher with a bad art or teamId,
  // and a body that is no object.
  const Fall faelle[] = {
      {{{"file", "C.mp4"}, {"profil", "p5"}}, 404, "Video nicht gefunden: C.mp4"},
      {{{"file", "_downscaling_A_HD.mp4"}, {"profil", "p5"}}, 404, "Video nicht gefunden: _downscaling_A_HD.mp4"},
      {{{"file", "notiz.txt"}, {"profil", "p5"}}, 404, "Video nicht gefunden: notiz.txt"},
      {{{"file", "../aussen.mp4"}, {"profil", "p5"}}, 404, "Video nicht gefunden: ../aussen.mp4"},
      {{{"file", ".."}, {"profil", "p5"}}, 404, "Video nicht gefunden: .."},
      {{{"file", 5}, {"profil", "p5"}}, 404, "Video nicht gefunden: "},
      {{{"file", "A.mp4"}, {"profil", "p9"}}, 400, "Unbekanntes Profil der Upload-Fassung."},
      {{{"file", "A.mp4"}}, 400, "Unbekanntes Profil der Upload-Fassung."},
      {{{"file", "A.mp4"}, {"profil", "p5"}, {"nachher", {{"art", "loeschen"}, {"teamId", TEAM}}}}, 400,
       "Ungültige Angabe, was nach der Upload-Fassung passieren soll."},
      {{{"file", "A.mp4"}, {"profil", "p5"}, {"nachher", {{"art", "hochladen"}, {"teamId", "x"}}}}, 400,
       "Ungültige Angabe, was nach der Upload-Fassung passieren soll."},
      {json::array(), 400, "Ungültiges JSON."},
  };
  auto ws = neue();
  for (const Fall& fall : faelle) {
    const HandlerAntwort antwort = ws->anlegen(fall.koerper);
    EXPECT_EQ(antwort.status, fall.status) << fall.koerper.dump();
    EXPECT_EQ(antwort.koerper["error"], fall.fehler) << fall.koerper.dump();
  }
  // A refused request must not leave an order behind.
  EXPECT_TRUE(ws->liste().koerper["auftraege"].empty());
}

TEST_F(FassungenTest, NachherBehaeltNurSeineFelder) {
  // Only known fields survive. The teamName of 250 characters is cut to 200, freigeben is true
  // only for the boolean and so "ja" becomes false, a kontoId that is no UUID is dropped, and so
  // is the unknown token.
  const json gegeben = {{"art", "hochladen"}, {"teamId", TEAM}, {"teamName", std::string(250, 'x')},
                        {"freigeben", "ja"}, {"kontoId", "kein-uuid"}, {"token", "geheim"}};
  EXPECT_EQ(jobs::nachher_pruefen(gegeben),
            json({{"art", "hochladen"}, {"teamId", TEAM}, {"teamName", std::string(200, 'x')}, {"freigeben", false}}));
  json mit_konto = gegeben;
  mit_konto["kontoId"] = TEAM;
  mit_konto["freigeben"] = true;
  EXPECT_EQ(jobs::nachher_pruefen(mit_konto)->value("kontoId", ""), TEAM);
  EXPECT_EQ(jobs::nachher_pruefen(mit_konto)->value("freigeben", false), true);
}

TEST_F(FassungenTest, AuftragLaeuftHaeltSeineQuelleUndWirdFertig) {
  auto ws = neue();
  ws->starten();
  const std::string id = anlegen(*ws, "A.mp4");
  // The version now stands at its gate, so the checks up to freigeben see a steady running state.
  ASSERT_TRUE(fassung_.laeuft_an());
  EXPECT_EQ(auftrag(*ws, id)["status"], "laeuft");
  EXPECT_EQ(auftrag(*ws, id)["fortschritt"], 12.3);
  EXPECT_EQ(datei_inhalt()["auftraege"][0]["status"], "laeuft");
  EXPECT_TRUE(belegungen_.ist_belegt(videos() / "A.mp4")) << "the running version holds its source";
  // An order can be acknowledged only after it has ended. Until then the answer is 409 and the
  // order stays.
  EXPECT_EQ(ws->quittieren(id).status, 409);
  EXPECT_EQ(ws->quittieren(id).koerper["error"], "Der Auftrag ist noch nicht beendet.");
  fassung_.freigeben();
  ASSERT_TRUE(warte_auf([&] { return auftrag(*ws, id)["status"] == "fertig"; }));
  const json fertig = auftrag(*ws, id);
  EXPECT_EQ(fertig["ergebnis"], "Videos/A_HD.mp4");
  EXPECT_EQ(fertig["umgepackt"], false);
  EXPECT_EQ(fertig["fortschritt"], 100.0);
  EXPECT_TRUE(fertig["fertigAm"].is_string());
  EXPECT_FALSE(belegungen_.ist_belegt(videos() / "A.mp4"));
  EXPECT_EQ(ws->quittieren(id).status, 200);
  EXPECT_TRUE(ws->liste().koerper["auftraege"].empty());
  // Acknowledging removes the order from the saved file as well, so it does not come back at the
  // next start.
  EXPECT_TRUE(datei_inhalt()["auftraege"].empty());
}

TEST_F(FassungenTest, AbbrechenLaufendUndWartend) {
  auto ws = neue();
  ws->starten();
  const std::string laufend = anlegen(*ws, "A.mp4");
  const std::string wartend = anlegen(*ws, "B.mp4");
  // Once A is held at its gate, B is sure to be waiting, because the worker takes one order at a
  // time.
  ASSERT_TRUE(fassung_.laeuft_an());
  EXPECT_EQ(ws->abbrechen(wartend).status, 200);
  EXPECT_TRUE(auftrag(*ws, wartend).is_null()) << "a waiting order is removed";
  EXPECT_EQ(ws->abbrechen(laufend).koerper, json({{"ok", true}}));
  // Cancelling a running order only asks it to stop. The version notices at its next query, so the
  // end has to be waited for, and the order then stays in the list as an error. The waiting one
  // was gone at once.
  ASSERT_TRUE(warte_auf([&] { return auftrag(*ws, laufend)["status"] == "fehler"; }));
  EXPECT_EQ(auftrag(*ws, laufend)["fehlerCode"], "abgebrochen");
  EXPECT_EQ(auftrag(*ws, laufend)["fehler"], "Abgebrochen.");
  EXPECT_EQ(ws->abbrechen("unbekannt").status, 404);
  EXPECT_EQ(ws->quittieren("unbekannt").koerper["error"], "Auftrag nicht gefunden.");
}

TEST_F(FassungenTest, UmbenennenNimmtWartendeUndErgebnisseMit) {
  auto ws = neue();
  const std::string id = anlegen(*ws, "A.mp4");
  // The worker is not started, so the order is still waiting and takes the new name. The pair for
  // X.mp4 matches no order and changes nothing.
  ws->umbenennen({{"A.mp4", "Neu.mp4"}, {"X.mp4", "Y.mp4"}});
  EXPECT_EQ(auftrag(*ws, id)["datei"], "Videos/Neu.mp4");
  EXPECT_EQ(datei_inhalt()["auftraege"][0]["datei"], "Videos/Neu.mp4");
}

// What a program killed during a version, or an older one, left behind.
TEST_F(FassungenTest, LadenRaeumtAufUndHaeltSichImVideoordner) {
  // The name is full of characters that mean something in a pattern. Read that way, "a+b" would
  // also match "aab", and the clean-up would delete the foreign file created below.
  lege_an(videos() / "a+b (1).mp4", "quelle");
  lege_an(videos() / "_downscaling_a+b (1)_HD (2).mp4", "halb");
  lege_an(videos() / "_downscaling_aab (1)_HD.mp4", "fremd");
  lege_an(videos() / "A_HD.mp4", "ergebnis");
  lege_an(orte().dokumente_fieldreel() / "x", "draussen");
  const auto alt = jobs::fassung_zeit(std::chrono::system_clock::now() - std::chrono::days(10));
  const json nachher = {{"art", "hochladen"}, {"teamId", TEAM}};
  // Three of the ten entries may survive. Dropped are the second one with id 1, order 4, done ten
  // days ago with no upload pending, order 5 with an unreadable end time, order 6 without the
  // "Videos/" prefix, order 7 with an unknown profile, the one with an empty id and order 8 with
  // an unknown status.
  const json datei = {
      {"version", 1},
      {"auftraege",
       {{{"id", "1"}, {"datei", "Videos/a+b (1).mp4"}, {"profil", "p5"}, {"status", "laeuft"}, {"fortschritt", 40}},
        {{"id", "1"}, {"datei", "Videos/B.mp4"}, {"profil", "p5"}, {"status", "wartet"}},
        {{"id", "2"}, {"datei", "Videos/../../x"}, {"profil", "p7"}, {"status", "wartet"}, {"fortschritt", true}},
        {{"id", "3"}, {"datei", "Videos/A.mp4"}, {"profil", "p5"}, {"status", "fertig"}, {"fertigAm", alt},
         {"ergebnis", "Videos/A_HD.mp4"}, {"nachher", nachher}},
        {{"id", "4"}, {"datei", "Videos/A.mp4"}, {"profil", "p5"}, {"status", "fertig"}, {"fertigAm", alt}},
        {{"id", "5"}, {"datei", "Videos/A.mp4"}, {"profil", "p5"}, {"status", "fehler"}, {"fertigAm", "gestern"}},
        {{"id", "6"}, {"datei", "A.mp4"}, {"profil", "p5"}, {"status", "wartet"}},
        {{"id", "7"}, {"datei", "Videos/A.mp4"}, {"profil", "p6"}, {"status", "wartet"}},
        {{"id", ""}, {"datei", "Videos/A.mp4"}, {"profil", "p5"}, {"status", "wartet"}},
        {{"id", "8"}, {"datei", "Videos/A.mp4"}, {"profil", "p5"}, {"status", "unterwegs"}}}}};
  // Has to be written before neue(), which loads the file.
  lege_an(orte().fassungen_pfad(), datei.dump());
  auto ws = neue();
  const json liste = ws->liste().koerper["auftraege"];
  ASSERT_EQ(liste.size(), 3u) << liste.dump(1);
  EXPECT_EQ(liste[0]["id"], "1");
  EXPECT_EQ(liste[0]["status"], "wartet") << "a version cut off by a kill waits again";
  EXPECT_EQ(liste[0]["fortschritt"], 0.0);
  EXPECT_EQ(liste[1]["id"], "2");
  // "Videos/../../x" is cut down to its last part, so a saved path cannot lead out of the video
  // folder. No x exists there, so the order fails already on loading, and the x outside stays
  // untouched.
  EXPECT_EQ(liste[1]["datei"], "Videos/x") << "only the last component is kept";
  EXPECT_EQ(liste[1]["fehlerCode"], "quelle_fehlt");
  EXPECT_EQ(liste[1]["fehler"], "Die Aufnahme liegt nicht mehr auf diesem Rechner.");
  EXPECT_EQ(liste[2]["id"], "3") << "an old done order whose upload is pending stays";
  EXPECT_FALSE(fs::exists(videos() / "_downscaling_a+b (1)_HD (2).mp4"));
  EXPECT_TRUE(fs::exists(videos() / "_downscaling_aab (1)_HD.mp4")) << "the stem is no pattern";
  EXPECT_TRUE(fs::exists(orte().dokumente_fieldreel() / "x"));
  // The cleaned list is also written back, not only kept in memory.
  EXPECT_EQ(datei_inhalt()["auftraege"].size(), 3u);
}

TEST_F(FassungenTest, AnhaltenLaesstDenLaufendenFuerDenNaechstenStart) {
  {
    auto ws = neue();
    ws->starten();
    anlegen(*ws, "A.mp4");
    ASSERT_TRUE(fassung_.laeuft_an());
    // The gate is still closed, so the version can end only through its cancel query. Unlike a
    // cancel by the user, this must leave the saved status at "laeuft", because loading turns that
    // into "wartet" and the work starts over.
    ws->anhalten();
    EXPECT_EQ(datei_inhalt()["auftraege"][0]["status"], "laeuft");
  }
  fassung_.freigeben();
  auto ws = neue();
  EXPECT_EQ(ws->liste().koerper["auftraege"][0]["status"], "wartet");
  ws->starten();
  ASSERT_TRUE(warte_auf([&] { return ws->liste().koerper["auftraege"][0]["status"] == "fertig"; }));
}

TEST_F(FassungenTest, ZweiteKopieWartetUndUebernimmt) {
  // Loading alone makes this queue the owner of the file; its worker never runs.
  auto erste = neue();
  const std::string id = anlegen(*erste, "A.mp4");
  auto zweite = neue();
  zweite->starten();
  EXPECT_FALSE(zweite->ist_besitzer());
  EXPECT_TRUE(zweite->liste().koerper["auftraege"].empty());
  // The id exists in the first queue, but the answer is 409 and not 404: a copy that is not the
  // owner refuses before it looks for the order.
  const std::vector<HandlerAntwort> antworten = {zweite->anlegen({{"file", "B.mp4"}, {"profil", "p5"}}),
                                                 zweite->abbrechen(id), zweite->quittieren(id)};
  for (const HandlerAntwort& antwort : antworten) {
    EXPECT_EQ(antwort.status, 409);
    EXPECT_EQ(antwort.koerper["andereInstanz"], true);
    EXPECT_EQ(antwort.koerper["error"], jobs::ANDERE_INSTANZ_TEXT);
  }
  // Destroying the first queue gives up the ownership. The second one can take over because its
  // worker is running and keeps trying.
  erste.reset();
  ASSERT_TRUE(warte_auf([&] { return zweite->ist_besitzer(); }));
  ASSERT_TRUE(warte_auf([&] { return !auftrag(*zweite, id).is_null(); })) << "the orders are loaded on take-over";
}

TEST_F(FassungenTest, WartetAufSpeicherNurWaehrendEinRenderLaeuft) {
  // Declared before the queue, whose worker reads it through a reference, so it is destroyed after
  // it.
  std::atomic<bool> render{true};
  jobs::FassungenUmgebung u = umgebung();
  u.render_laeuft = [&] { return render.load(); };
  // Stays at 2 GiB throughout. The order starts once render turns false, which shows that low
  // memory holds it back only during a render.
  u.freier_speicher = [] { return std::optional<std::uint64_t>(2ULL << 30); };
  auto ws = neue(std::move(u));
  ws->starten();
  const std::string id = anlegen(*ws, "A.mp4");
  ASSERT_TRUE(warte_auf([&] { return auftrag(*ws, id)["hinweisCode"] == "fassung_wartet_speicher"; }));
  EXPECT_EQ(auftrag(*ws, id)["status"], "wartet");
  render = false;
  ASSERT_TRUE(fassung_.laeuft_an());
  // The hint has to disappear when the order starts, or the list would go on showing a reason to
  // wait.
  EXPECT_TRUE(auftrag(*ws, id)["hinweisCode"].is_null());
  fassung_.freigeben();
}

TEST_F(FassungenTest, ZuWenigPlatzUndFehlendeQuelle) {
  jobs::FassungenUmgebung u = umgebung();
  u.dauer_s = [](const fs::path&) { return std::optional<double>(3600); };
  // 2 GiB are about 2.15 GB, less than the 2.7 GB that an hour of video needs here.
  u.freier_platz = [](const fs::path&) { return std::optional<std::uint64_t>(2ULL << 30); };  // 2.7 GB needed
  auto ws = neue(std::move(u));
  const std::string platz = anlegen(*ws, "A.mp4");
  const std::string weg = anlegen(*ws, "B.mp4");
  // Removed after the order was accepted, so the source has to be checked again when its turn
  // comes.
  fs::remove(videos() / "B.mp4");
  ws->starten();
  // Waiting for the second order is enough: the worker goes in order, so the first has ended by
  // then. Its failure must not stop the worker.
  ASSERT_TRUE(warte_auf([&] { return auftrag(*ws, weg)["status"] == "fehler"; }));
  EXPECT_EQ(auftrag(*ws, platz)["fehlerCode"], "platz");
  EXPECT_EQ(auftrag(*ws, platz)["fehler"], "Auf dem Laufwerk ist zu wenig Platz.");
  // Space is short for this order too, yet the missing source is what gets reported.
  EXPECT_EQ(auftrag(*ws, weg)["fehlerCode"], "quelle_fehlt");
}

}  // namespace
}  // namespace fieldreel::test
