// Loading library music from the stand-in object store: how each kind of
// answer ends the load (codes, texts, number and spacing of requests), that
// trust comes only from the test's CA, and that the log never holds the
// signed address.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "../ffmpeg/clips.hpp"
#include "common/orte.hpp"
#include "common/protokoll.hpp"
#include "falscher_speicher.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "music/musik_laden.hpp"

namespace fieldreel::test {
namespace {

namespace fs = std::filesystem;
using Art = SpeicherAntwort::Art;

// The waits between attempts shrink with this factor: 2, 4 and 8 s become 0.1, 0.2 and 0.4 s, so a
// case with four attempts stays short.
constexpr double FAKTOR = 0.05;

// Builds an answer without extra headers. A case that needs a header or a point to break off at
// sets kopf or abgeschnitten_nach on the result, as umleitung and abgeschnitten do below.
SpeicherAntwort antwort(int status, std::string koerper = {}, Art art = Art::ganz) {
  return SpeicherAntwort{status, std::move(koerper), {}, art, 0};
}

// One row of the table. code chooses what is checked: nullopt demands that the bytes come back
// unchanged, a value demands a RenderFehler with exactly this code and this text. anfragen is the
// exact number of requests, so a retry too many fails the row as well as one too few.
struct Fall {
  // More than a label: the loop compares it with "mdat vor moov" to pick the expected bytes, so
  // renaming that row changes what it tests.
  const char* grund;
  // Given out one per request. The last one repeats when the list runs out, which is how a single
  // 503 serves all four requests of the row "vier 503".
  std::vector<SpeicherAntwort> antworten;
  std::optional<std::string> code;  // nullopt: loads
  std::string text;
  std::size_t anfragen;
  std::int64_t groesse_aenderung = 0;  // the request announces this many bytes more
  // Replaces only the digest of the request. Body and size still agree, so the row gets past the
  // size comparison and ends at the checksum.
  bool falscher_digest = false;
};

// Separates the answers worth another attempt from the final ones. 503, 429 and a body that breaks
// off are requested again, up to four requests in all; the other refusals, a redirect, a wrong
// size, a wrong digest and a wrong box order end the load after one request.
TEST(MusikLaden, AntwortenDesSpeichers) {
  const std::string gut = test_spur();
  // A transfer that breaks off halfway counts as a bad line and is tried again. The row "ein Byte
  // zu wenig" differs: there the short body arrives complete, so it is wrong content and final.
  SpeicherAntwort abgeschnitten = antwort(200, gut, Art::abgeschnitten);
  abgeschnitten.abgeschnitten_nach = gut.size() / 2;
  // The redirect points to another path of the same store, so a loader that followed it would show
  // up in the request list for /anderswo.m4a, which is checked for every row.
  SpeicherAntwort umleitung = antwort(302);
  umleitung.kopf = {{"Location", FalscherSpeicher::url("/anderswo.m4a")}};
  const std::vector<Fall> faelle{
      {"200 mit den richtigen Bytes", {antwort(200, gut)}, std::nullopt, "", 1},
      {"403: Adresse abgelaufen, kein zweiter Versuch", {antwort(403)}, "musik_url_abgelaufen", "HTTP 403", 1},
      {"400 wie 403", {antwort(400)}, "musik_url_abgelaufen", "HTTP 400", 1},
      {"drei 503, dann 200", {antwort(503), antwort(503), antwort(503), antwort(200, gut)}, std::nullopt, "", 4},
      {"vier 503", {antwort(503)}, "musik_nicht_geladen", "HTTP 503", 4},
      {"429 wird wiederholt", {antwort(429), antwort(200, gut)}, std::nullopt, "", 2},
      {"404 ohne Wiederholung", {antwort(404)}, "musik_nicht_geladen", "HTTP 404", 1},
      {"ein Byte zu viel", {antwort(200, gut + "x")}, "musik_pruefsumme",
       std::to_string(gut.size() + 1) + " statt " + std::to_string(gut.size()) + " Byte", 1},
      {"ein Byte zu wenig", {antwort(200, gut.substr(1))}, "musik_pruefsumme",
       std::to_string(gut.size() - 1) + " statt " + std::to_string(gut.size()) + " Byte", 1},
      {"falsche Prüfsumme", {antwort(200, gut)}, "musik_pruefsumme", "sha256", 1, 0, true},
      {"mdat vor moov", {antwort(200, test_spur(Spurform::mdat_zuerst))}, "musik_unvollstaendig", "moov nicht vor mdat", 1},
      {"abgeschnittener Körper wird wiederholt", {abgeschnitten, antwort(200, gut)}, std::nullopt, "", 2},
      {"302 wird nicht verfolgt", {umleitung}, "musik_nicht_geladen", "HTTP 302", 1},
  };
  for (const Fall& fall : faelle) {
    // A new store for each row, so that request counts and queued answers do not carry over.
    FalscherSpeicher speicher(FAKTOR);
    // The request for this row must describe the mdat-first bytes themselves. With the size and
    // digest of the normal track the load would end in musik_pruefsumme before the box order could
    // be the reason.
    const bool mdat_zuerst = std::string(fall.grund) == "mdat vor moov";
    const std::string& erwartet = mdat_zuerst ? test_spur(Spurform::mdat_zuerst) : gut;
    speicher.antworten("/spur.m4a", fall.antworten);
    musik::MusikQuelle quelle = test_quelle("/spur.m4a", erwartet);
    if (fall.falscher_digest) quelle.sha256 = std::string(64, '0');
    try {
      const musik::MusikBytes bytes = musik::lade(quelle, {}, speicher.lade_optionen());
      // The message after << is evaluated only when the expectation fails, that is when code holds
      // a value, so reading *fall.code there is valid.
      EXPECT_FALSE(fall.code) << fall.grund << ": geladen statt " << *fall.code;
      EXPECT_EQ(*bytes, erwartet) << fall.grund;
    } catch (const ffmpeg::RenderFehler& fehler) {
      // ASSERT rather than EXPECT: it leaves the test when a row that should load has thrown,
      // because the next line reads the optional.
      ASSERT_TRUE(fall.code) << fall.grund << ": " << fehler.code << " " << fehler.text;
      EXPECT_EQ(fehler.code, *fall.code) << fall.grund;
      EXPECT_EQ(fehler.text, fall.text) << fall.grund;
    }
    EXPECT_EQ(speicher.anfragen("/spur.m4a").size(), fall.anfragen) << fall.grund;
    EXPECT_TRUE(speicher.anfragen("/anderswo.m4a").empty()) << fall.grund;
  }
}

// Three failures in a row make the loader go through its whole list of waits, which double from 2
// s to 8 s.
TEST(MusikLaden, WartezeitenZwischenDenVersuchen) {
  const std::string gut = test_spur();
  FalscherSpeicher speicher(FAKTOR);
  speicher.antworten("/spur.m4a", {antwort(503), antwort(503), antwort(503), antwort(200, gut)});
  // Must succeed first: the gaps below mean something only if the fourth request was the one that
  // brought the bytes.
  ASSERT_EQ(*musik::lade(test_quelle("/spur.m4a", gut), {}, speicher.lade_optionen()), gut);
  const auto anfragen = speicher.anfragen("/spur.m4a");
  ASSERT_EQ(anfragen.size(), 4u);
  const double warten_s[] = {2.0, 4.0, 8.0};
  for (std::size_t i = 1; i < anfragen.size(); ++i) {
    // Checked from below only. The gap also contains the time of the failed request and any delay
    // of a busy machine, so an upper limit would fail at random. For the last attempt the limit is
    // 8.0 * 0.05 = 0.4 s.
    const std::chrono::duration<double> abstand = anfragen[i].zeit - anfragen[i - 1].zeit;
    EXPECT_GE(abstand.count(), warten_s[i - 1] * FAKTOR) << "vor Versuch " << i + 1;
  }
}

// One byte every (scaled) second never stalls, so only the deadline of each
// attempt ends it: 30 s plus the size at 200 kB/s.
TEST(MusikLaden, TropfenderSpeicherEndetAnDerFrist) {
  // Smaller than FAKTOR because all four attempts run into their deadline: at 0.02 a scaled second
  // takes 20 ms, and 30 of them 0.6 s.
  constexpr double SCHNELL = 0.02;
  const std::string gut = test_spur();
  FalscherSpeicher speicher(SCHNELL);
  speicher.antworten("/spur.m4a", {antwort(200, gut, Art::tropfen)});
  try {
    musik::lade(test_quelle("/spur.m4a", gut), {}, speicher.lade_optionen());
    FAIL() << "geladen";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "musik_nicht_geladen");
    EXPECT_EQ(fehler.text, "Zeitlimit überschritten");
  }
  // Comes before the byte counts are read, since a connection still being served could go on
  // adding to its count.
  ASSERT_TRUE(speicher.alle_beendet());
  const auto anfragen = speicher.anfragen("/spur.m4a");
  ASSERT_EQ(anfragen.size(), 4u);
  // Shows that each attempt was ended in the middle of the body and did not fail after receiving
  // all of it.
  for (const auto& anfrage : anfragen) EXPECT_LT(anfrage.gesendet_bytes, gut.size());
}

TEST(MusikLaden, AbbruchBeendetDasLaden) {
  const std::string gut = test_spur();
  FalscherSpeicher speicher(FAKTOR);
  speicher.antworten("/spur.m4a", {antwort(503)});
  int gefragt = 0;
  try {
    // The callback answers false three times and true from its fourth call on, so the load has
    // begun when the abort arrives.
    musik::lade(test_quelle("/spur.m4a", gut), [&] { return ++gefragt > 3; }, speicher.lade_optionen());
    FAIL() << "geladen";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "musik_nicht_geladen");
    EXPECT_EQ(fehler.text, "abgebrochen");
  }
  // Without the abort the repeated 503 would lead to four requests, so fewer than four proves that
  // the attempts stopped early.
  EXPECT_LT(speicher.anfragen().size(), 4u);
}

// Without the test's CA the store's certificate is not trusted: nothing is
// requested, and the failure is not retried as if the line were bad.
TEST(MusikLaden, NurDieTestCaWirdVertraut) {
  const std::string gut = test_spur();
  FalscherSpeicher speicher(FAKTOR);
  speicher.antworten("/spur.m4a", {antwort(200, gut)});
  musik::LadeOptionen optionen = speicher.lade_optionen();
  optionen.zugang.ca_datei.clear();
  try {
    musik::lade(test_quelle("/spur.m4a", gut), {}, optionen);
    FAIL() << "einem fremden Zertifikat vertraut";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "musik_nicht_geladen");
    EXPECT_EQ(fehler.text, "Zertifikat nicht vertrauenswürdig");
  }
  // The TLS handshake fails before any HTTP request is sent, so the store never sees the path of
  // the address.
  EXPECT_TRUE(speicher.anfragen().empty());
}

// The log of a load that retries and fails names the host, never the address.
class MusikLadenProtokollDeathTest : public ::testing::Test {};

// The load runs in a child process, so the log set up there leaves this process alone. The parent
// then reads the file the child has left behind.
TEST_F(MusikLadenProtokollDeathTest, ProtokollOhneSignatur) {
  // In the "fast" style the child is forked at the statement and runs it at once, instead of
  // starting the test program again.
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string gut = test_spur();
  const fs::path wurzel = testclips::ordner() / "protokoll";
  fs::create_directories(wurzel / "programm");
  fs::create_directories(wurzel / "home");
  fs::create_directories(wurzel / "lokal");
  const Orte orte(wurzel / "programm", wurzel / "home", Bauart::gepackt, XdgOrdner{.zustand = wurzel / "lokal"});
  // Exit code 2 stands for a log that could not be set up. _exit skips destructors and exit
  // handlers, so protokoll_beenden has to be called by hand before it.
  EXPECT_EXIT(
      {
        if (!protokoll_einrichten(orte)) ::_exit(2);
        FalscherSpeicher speicher(FAKTOR);
        speicher.antworten("/spur.m4a", {antwort(503)});
        try {
          musik::lade(test_quelle("/spur.m4a", gut), {}, speicher.lade_optionen());
        } catch (const ffmpeg::RenderFehler& fehler) {
          protokoll(std::string("Test: ") + fehler.what());
        }
        protokoll_beenden();
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream datei(wurzel / "lokal" / "Fieldreel" / "protokoll.txt", std::ios::binary);
  const std::string log(std::istreambuf_iterator<char>(datei), {});
  // The two texts that must be present also guard the two that must not: a missing or blank log
  // would pass the absence checks by itself.
  EXPECT_NE(log.find(std::string("Musik laden: Versuch 1 bei ") + STORE_HOST + " gescheitert (HTTP 503)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Test: HTTP 503"), std::string::npos) << log;
  EXPECT_EQ(log.find("geheim"), std::string::npos) << log;
  EXPECT_EQ(log.find("/spur.m4a"), std::string::npos) << log;
}

}  // namespace
}  // namespace fieldreel::test
