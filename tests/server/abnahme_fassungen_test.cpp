// Upload versions over HTTP against the server that create_server builds: a
// 1080p recording with camera SEI becomes a 720-line version that keeps it,
// ffmpeg running at nice 10; repeated requests give the same order; a running
// version holds its source (rename 423) while a waiting order follows a
// rename; cancelling, acknowledging, a deleted source; a program killed during
// a version leaves an order that waits again; another copy that holds the lock
// makes this one answer 409 andereInstanz; a one-hour recording on a small
// volume fails for want of space before anything is written.

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "jobs/fassungen_warteschlange.hpp"
#include "platform/dateisperre.hpp"
#include "render_medien.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

// aufnahme writes this text into the stream, and the first test looks for it in the finished
// version, so both sides must use the same constant.
constexpr const char* SEI_TEXT = "fieldreel-kamera-7";

// Makes a 1080-line test pattern at 25 frames per second with a sine tone, dauer_s seconds long.
// With mit_sei, the stream also carries SEI_TEXT as user data, as a camera would leave it.
void aufnahme(const fs::path& ziel, int dauer_s, bool mit_sei) {
  std::vector<std::string> argumente = {"-f", "lavfi", "-i",
                                        "testsrc2=s=1920x1080:r=25:d=" + std::to_string(dauer_s), "-f", "lavfi", "-i",
                                        "sine=d=" + std::to_string(dauer_s), "-c:v", "libx264", "-preset", "ultrafast",
                                        "-b:v", "8000k", "-c:a", "aac", "-shortest"};
  if (mit_sei) {
    // The filter takes a UUID, a plus sign and the text. It works on the encoded stream, so the
    // text ends up in the file as plain bytes that a simple search can find.
    argumente.insert(argumente.end(), {"-bsf:v", std::string("h264_metadata=sei_user_data="
                                                             "086f3693-b7b3-4f2c-9653-21492feee5b8+") + SEI_TEXT});
  }
  // The target has to stay last: ffmpeg applies the options in front of an output name to that
  // output.
  argumente.push_back(ziel.string());
  testhilfe::medien_erzeugen(argumente);
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// search in it finds nothing instead of throwing.
std::string inhalt(const fs::path& datei) {
  std::ifstream ein(datei, std::ios::binary);
  return {std::istreambuf_iterator<char>(ein), {}};
}

// Fetches the whole list anew on each call, so a poll sees the current state. An unknown id gives
// JSON null: ["status"] on it compares unequal to any text and a poll simply goes on, but
// get<double>() on a missing field would throw.
json auftrag(std::uint16_t port, const std::string& id) {
  const json liste = als_json(get(port, "/api/fassungen"))["auftraege"];
  for (const json& a : liste)
    if (a["id"] == id) return a;
  return nullptr;
}

// An ffmpeg process as /proc shows it.
struct FfmpegProzess {
  pid_t eltern = 0;
  int nice = 0;
  std::string befehl;  // the command line, arguments joined by NUL
};

// Walks /proc and reads the stat line of each entry. Entries without a readable one, such as a
// process that has just ended, are passed over, and a /proc that cannot be opened gives an empty
// list.
std::vector<FfmpegProzess> ffmpeg_prozesse() {
  std::vector<FfmpegProzess> prozesse;
  std::error_code fehler;
  for (const auto& eintrag : fs::directory_iterator("/proc", fehler)) {
    const auto stat = datei_lesen((eintrag.path() / "stat").string());
    if (!stat || stat->find("(ffmpeg)") == std::string::npos) continue;
    // After the name: state, ppid, pgrp, session, tty, tpgid, flags, 7 times, priority, nice.
    std::vector<std::string> felder;
    std::string feld;
    // Starts two characters after the last ')', because a process name may itself contain blanks
    // or brackets. "4711 (ffmpeg) S 4700 ..." gives felder[0] = "S" and felder[1] = "4700". The
    // line's last field is not stored, since no blank follows it; nothing here reads it.
    for (char zeichen : stat->substr(stat->rfind(')') + 2)) {
      if (zeichen != ' ') {
        feld += zeichen;
        continue;
      }
      felder.push_back(feld);
      feld.clear();
    }
    if (felder.size() <= 16) continue;
    // Counted from 1, nice is field 19 of the stat line; the split starts at field 3, the state,
    // hence index 16. A zombie still has a stat line but an empty command line, so ffmpeg_an does
    // not count it.
    prozesse.push_back({static_cast<pid_t>(std::stoi(felder[1])), std::stoi(felder[16]),
                        datei_lesen((eintrag.path() / "cmdline").string()).value_or("")});
  }
  return prozesse;
}

// The nice values of the ffmpeg children of this process.
std::vector<int> eigene_ffmpeg_nice() {
  // Comparing the parent's id keeps out any other ffmpeg that happens to run on the machine.
  std::vector<int> werte;
  for (const FfmpegProzess& p : ffmpeg_prozesse())
    if (p.eltern == ::getpid()) werte.push_back(p.nice);
  return werte;
}

// Whether an ffmpeg works on a file of the folder.
bool ffmpeg_an(const fs::path& ordner) {
  // Goes by the path and not by the parent, because an ffmpeg whose parent was killed gets a new
  // one. The search also works across the NULs between the arguments.
  for (const FfmpegProzess& p : ffmpeg_prozesse())
    if (p.befehl.find(ordner.string()) != std::string::npos) return true;
  return false;
}

// One server and one set of recordings serve both tests of the suite. The first test uses only
// Spiel.mp4, the second only Lang.mp4 and Kurz.mp4, so the rename and the cancelling in one do not
// disturb the other.
class AbnahmeFassungen : public AbnahmeSuite {
 protected:
  static void SetUpTestSuite() {
    server_ = new GestarteterServer();
    aufnahme(videos() / "Spiel.mp4", 2, true);
    aufnahme(videos() / "Lang.mp4", 12, false);
    aufnahme(videos() / "Kurz.mp4", 1, false);
    server_->starten();
  }
};

// All three requests are sent before the wait and name the same recording, with and without its
// folder. A new order answers 202 and a repeated one 200 with the same id, while
// /api/videos/downscale answers 202 and calls the id jobId.
TEST_F(AbnahmeFassungen, P5BehaeltDieSeiDatenUndAntwortetWiederholtMitDerselbenId) {
  const Antwort erste = post_json(port(), "/api/fassungen", R"({"file": "Videos/Spiel.mp4", "profil": "p5"})");
  ASSERT_EQ(erste.status, 202) << erste.koerper;
  const std::string id = als_json(erste)["id"];
  const Antwort zweite = post_json(port(), "/api/fassungen", R"({"file": "Spiel.mp4", "profil": "p5"})");
  const Antwort alt = post_json(port(), "/api/videos/downscale", R"({"file": "Spiel.mp4"})");
  ASSERT_TRUE(warte_auf([&] { return auftrag(port(), id)["status"] == "fertig"; }, std::chrono::seconds(180)))
      << auftrag(port(), id).dump();
  EXPECT_EQ(zweite.status, 200);
  EXPECT_EQ(als_json(zweite), json({{"id", id}}));
  EXPECT_EQ(alt.status, 202);
  EXPECT_EQ(als_json(alt), json({{"jobId", id}}));
  const json fertig = auftrag(port(), id);
  EXPECT_EQ(fertig["ergebnis"], "Videos/Spiel_HD.mp4");
  // Going from 1080 to 720 lines takes a new encode, so the order must not claim that it was only
  // repacked.
  EXPECT_EQ(fertig["umgepackt"], false);
  ffmpeg::ProbeCache proben;
  // Height and SEI text are read from the file itself, not taken from what the order reports.
  EXPECT_EQ(proben.probe_quelle(ffmpeg::find_ffmpeg({}), videos() / "Spiel_HD.mp4").hoehe, 720);
  EXPECT_NE(inhalt(videos() / "Spiel_HD.mp4").find(SEI_TEXT), std::string::npos);
  EXPECT_EQ(post_json(port(), "/api/fassungen/" + id + "/quittieren", "{}").status, 200);
}

// Lang.mp4 is ordered first and occupies the queue, so that Kurz.mp4 is still waiting when it is
// renamed. Swapping the two orders would take away the ground for both rename checks.
TEST_F(AbnahmeFassungen, LaufendeFassungHaeltIhreQuelleUndLaesstSichAbbrechen) {
  const std::string lang = als_json(post_json(port(), "/api/fassungen", R"({"file": "Lang.mp4", "profil": "p5"})"))["id"];
  const std::string kurz = als_json(post_json(port(), "/api/fassungen", R"({"file": "Kurz.mp4", "profil": "p7"})"))["id"];
  ASSERT_TRUE(warte_auf([&] { return auftrag(port(), lang)["status"] == "laeuft"; }));
  // The status can read "laeuft" before the ffmpeg process exists, hence a second wait. The
  // comparison after it demands exactly one child, and that one at nice 10.
  ASSERT_TRUE(warte_auf([&] { return !eigene_ffmpeg_nice().empty(); }));
  EXPECT_EQ(eigene_ffmpeg_nice(), std::vector<int>{10});

  const Antwort offen = post_json(port(), "/api/fassungen/" + lang + "/quittieren", "{}");
  EXPECT_EQ(offen.status, 409);
  EXPECT_EQ(als_json(offen)["error"], "Der Auftrag ist noch nicht beendet.");
  EXPECT_EQ(post_json(port(), "/api/videos/rename", R"({"file": "Lang.mp4", "newName": "Anders"})").status, 423);
  const Antwort umbenannt = post_json(port(), "/api/videos/rename", R"({"file": "Kurz.mp4", "newName": "Knapp"})");
  EXPECT_EQ(umbenannt.status, 200) << umbenannt.koerper;
  EXPECT_EQ(auftrag(port(), kurz)["datei"], "Videos/Knapp.mp4") << "the waiting order follows";

  // Waiting for progress makes sure that the cancelling hits an encode under way and not one that
  // is just starting.
  ASSERT_TRUE(warte_auf([&] { return auftrag(port(), lang)["fortschritt"].get<double>() > 0; }));
  EXPECT_EQ(post_json(port(), "/api/fassungen/" + lang + "/abbrechen", "{}").status, 200);
  ASSERT_TRUE(warte_auf([&] { return auftrag(port(), lang)["status"] == "fehler"; }));
  EXPECT_EQ(auftrag(port(), lang)["fehlerCode"], "abgebrochen");
  // Checked as soon as the status reads "fehler", so the partial file has to be gone before that
  // status can be seen.
  EXPECT_FALSE(fs::exists(videos() / "_downscaling_Lang_HD.mp4"));
  ASSERT_TRUE(warte_auf([&] { return auftrag(port(), kurz)["status"] == "fertig"; }, std::chrono::seconds(180)));
  // The result takes its name from the renamed source, not from the name given in the order.
  EXPECT_EQ(auftrag(port(), kurz)["ergebnis"], "Videos/Knapp_HD.mp4");
}

TEST(AbnahmeFassungenAnfragen, UngueltigeAnfragenUeberHttp) {
  GestarteterServer server;
  std::ofstream(server.ordner().orte().get_videos_dir() / "Spiel.mp4") << "nur Bytes";
  server.starten();
  const std::uint16_t port = server.port();
  struct Fall {
    std::string ziel, koerper;
    int status;
    std::string fehler;
  };
  // "[1]" is valid JSON but no object and gets the same 400 as broken JSON. For an unknown or
  // empty order id the answer is 404, even when the body is no JSON at all.
  const Fall faelle[] = {
      {"/api/fassungen", R"({"file": "Fehlt.mp4", "profil": "p5"})", 404, "Video nicht gefunden: Fehlt.mp4"},
      {"/api/fassungen", R"({"file": "../../x.mp4", "profil": "p5"})", 404, "Video nicht gefunden: ../../x.mp4"},
      {"/api/fassungen", R"({"file": "Spiel.mp4", "profil": "p1"})", 400, "Unbekanntes Profil der Upload-Fassung."},
      {"/api/fassungen", "[1]", 400, "Ungültiges JSON."},
      {"/api/fassungen//abbrechen", "{}", 404, "Auftrag nicht gefunden."},
      {"/api/fassungen/x/quittieren", "kein json", 404, "Auftrag nicht gefunden."},
      {"/api/videos/downscale", R"({"file": "Fehlt.mp4"})", 404, "Video nicht gefunden: Fehlt.mp4"},
  };
  for (const Fall& fall : faelle) {
    const Antwort antwort = post_json(port, fall.ziel, fall.koerper);
    EXPECT_EQ(antwort.status, fall.status) << fall.ziel << " " << fall.koerper;
    EXPECT_EQ(als_json(antwort)["error"], fall.fehler) << fall.ziel << " " << fall.koerper;
  }
  // Written by hand so that the request has no Content-Type. It gets 403 and not the 404 for the
  // unknown order x, so this check comes before the lookup.
  const Antwort ohne_typ =
      senden(port, "POST /api/fassungen/x/abbrechen HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
                         "\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(ohne_typ.status, 403);
}

TEST(AbnahmeFassungenSperre, EineAndereKopieHaeltDieWarteschlange) {
  GestarteterServer server;
  const fs::path videos = server.ordner().orte().get_videos_dir();
  std::ofstream(videos / "A.mp4") << "a";
  platform::SperrStand stand{};
  // The lock is taken before the server starts and has to be held until the end of the test, so
  // andere must stay in scope. The assertion below makes sure it is really held; otherwise the 409
  // answers would prove nothing.
  platform::Dateisperre andere = platform::Dateisperre::versuchen(
      server.ordner().orte().fassungen_pfad().parent_path() / jobs::FASSUNGEN_SPERRE, stand);
  ASSERT_EQ(stand, platform::SperrStand::gehalten);
  server.starten();
  EXPECT_EQ(als_json(get(server.port(), "/api/fassungen")), json({{"auftraege", json::array()}}));
  // Order x does not exist, yet the answer is 409 and not 404: the lock is checked before the
  // order is looked up. Reading the list, above, still works and gives an empty one.
  for (const std::string ziel : {"/api/fassungen", "/api/videos/downscale", "/api/fassungen/x/abbrechen",
                                 "/api/fassungen/x/quittieren"}) {
    const Antwort antwort = post_json(server.port(), ziel, R"({"file": "A.mp4", "profil": "p5"})");
    EXPECT_EQ(antwort.status, 409) << ziel;
    EXPECT_EQ(als_json(antwort)["andereInstanz"], true) << ziel;
  }
}

// A one-hour recording on a 2 GiB video folder (a tmpfs in a private mount
// namespace of this test process) fails at once: it would need 2.7 GB.
TEST(AbnahmeFassungenPlatz, EineStundeAufZweiGibFehltPlatz) {
  GestarteterServer server;
  const fs::path videos = server.ordner().orte().get_videos_dir();
  // The order matters: first an own mount namespace, then "/" made private so that the tmpfs does
  // not spread to the host, then the mount. unshare acts on the calling thread and on what it
  // creates later, so this has to come before starten().
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", videos.c_str(), "tmpfs", 0, "size=2g") != 0)
    GTEST_SKIP() << "no private mount namespace here (needs root)";
  // Unmounted at the end, so that the folders' clean-up can remove the mount point.
  struct Aushaengen {
    const fs::path& ort;
    // Declared after server and therefore destroyed before it, while the folders still exist.
    // MNT_DETACH lets the unmount succeed even if a file in there is still open.
    ~Aushaengen() { ::umount2(ort.c_str(), MNT_DETACH); }
  } aushaengen{videos};
  // Tiny frames at one per second keep the file small although it lasts 3600 s. The order must
  // fail all the same, so the space needed follows from the length and not from the size of the
  // source.
  testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "color=c=black:s=64x64:r=1:d=3600", "-c:v", "libx264", "-preset",
                              "ultrafast", (videos / "Stunde.mp4").string()});
  server.starten();
  const Antwort antwort = post_json(server.port(), "/api/fassungen", R"({"file": "Stunde.mp4", "profil": "p5"})");
  // The request itself is accepted; the lack of space shows only later, in the state of the order.
  ASSERT_EQ(antwort.status, 202) << antwort.koerper;
  const std::string id = als_json(antwort)["id"];
  ASSERT_TRUE(warte_auf([&] { return auftrag(server.port(), id)["status"] == "fehler"; }));
  EXPECT_EQ(auftrag(server.port(), id)["fehlerCode"], "platz");
  EXPECT_EQ(auftrag(server.port(), id)["fehler"], "Auf dem Laufwerk ist zu wenig Platz.");
  EXPECT_EQ(ordner_inhalt(videos), std::set<std::string>{"Stunde.mp4"}) << "nothing was written";
}

// A program killed (SIGKILL) while it makes a version: at the next start the
// order waits again, its half-written file is gone, no ffmpeg of it is left,
// and the order then finishes.
TEST(AbnahmeFassungenAbbruch, NachKill9WartetDerAuftragWiederUndWirdFertig) {
  GestarteterServer server;
  const fs::path videos = server.ordner().orte().get_videos_dir();
  aufnahme(videos / "Spiel.mp4", 6, false);
  // The child plays the program that gets killed, with its own queue on the same folders. The fork
  // comes before this server starts, because a fork copies only the calling thread and could leave
  // locks of the others held for good.
  const pid_t kind = ::fork();
  if (kind == 0) {
    platform::Belegungen belegungen;
    jobs::FassungenUmgebung umgebung;
    ffmpeg::ProbeCache proben;
    // Runs the real encode, so that there is a real ffmpeg process and a real partial file to
    // leave behind.
    umgebung.machen = [&](const fs::path& quelle, const fs::path& ordner, const render::UploadProfil& profil,
                          const render::ProzentMeldung& melden, const platform::Abbruch& abbruch) {
      return render::upload_fassung(ffmpeg::find_ffmpeg({}), proben, quelle, ordner, profil, melden, abbruch);
    };
    jobs::FassungenWarteschlange ws(server.ordner().orte(), belegungen, umgebung);
    ws.laden();
    ws.anlegen({{"file", "Spiel.mp4"}, {"profil", "p5"}});
    ws.starten();
    // The child must never leave this block: it would go on with the parent's checks and, on the
    // way out, destroy its copy of server, whose folders the parent still uses.
    for (;;) ::pause();
  }
  // The kill should fall in the middle of writing, so the partial file must already hold bytes.
  // exists comes first because file_size throws for a missing file.
  ASSERT_TRUE(warte_auf([&] {
    return fs::exists(videos / "_downscaling_Spiel_HD.mp4") && fs::file_size(videos / "_downscaling_Spiel_HD.mp4") > 0;
  }));
  ::kill(kind, SIGKILL);
  ::waitpid(kind, nullptr, 0);
  EXPECT_TRUE(warte_auf([&] { return !ffmpeg_an(videos); })) << "the killed program's ffmpeg died with it";
  std::string id;
  {
    // The next start's loading, looked at before its worker runs.
    platform::Belegungen belegungen;
    // This queue is loaded but never started, so the order stays as laden() leaves it. The block
    // ends it before server.starten(), so that two queues do not work on the same data.
    jobs::FassungenWarteschlange naechster(server.ordner().orte(), belegungen, {});
    naechster.laden();
    const json liste = naechster.liste().koerper["auftraege"];
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0]["status"], "wartet");
    EXPECT_EQ(liste[0]["fortschritt"], 0.0);
    EXPECT_FALSE(fs::exists(videos / "_downscaling_Spiel_HD.mp4"));
    id = liste[0]["id"];
  }
  server.starten();
  // Waiting on the id read before the start shows that the old order itself finishes, not a new
  // one in its place.
  ASSERT_TRUE(warte_auf([&] { return auftrag(server.port(), id)["status"] == "fertig"; }, std::chrono::seconds(180)));
}

}  // namespace
}  // namespace fieldreel::test
