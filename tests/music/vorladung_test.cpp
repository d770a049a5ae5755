// Preloads share one buffer per track: one download for all holders, the
// bytes kept while anyone holds them, a failed buffer replaced by a new load,
// and a download stopped when the last holder leaves.

#include <gtest/gtest.h>

#include <thread>

#include "falscher_speicher.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "music/vorladung.hpp"

namespace fieldreel::test {
namespace {

namespace fs = std::filesystem;
using Art = SpeicherAntwort::Art;
using namespace std::chrono_literals;

constexpr double FAKTOR = 0.05;

musik::MusikQuelle quelle(const std::string& pfad) { return test_quelle(pfad); }

const std::string& spur() { return test_spur(); }

// The body is the same track whatever the status, so a 403 differs from a 200 by its status alone.
SpeicherAntwort antwort(int status, Art art = Art::ganz) { return SpeicherAntwort{status, spur(), {}, art, 0}; }

// Turns the outcome of warte into one string, so that a test compares code and text at once. An
// exception other than RenderFehler passes through and fails the test.
std::string fehler_von(const musik::Vorladung& vorladung, std::optional<std::chrono::milliseconds> hoechstens = {}) {
  try {
    vorladung.warte(hoechstens);
  } catch (const ffmpeg::RenderFehler& fehler) {
    return fehler.code + " " + fehler.text;
  }
  return "geladen";
}

TEST(Vorladung, ZweiHalterEinDownload) {
  FalscherSpeicher speicher(FAKTOR);
  // The store holds this answer back until loslassen, which keeps the state at laedt and makes the
  // 50 ms wait below run out. The timeout ends only that wait: the same holder still gets the
  // bytes later.
  speicher.antworten("/a.m4a", {antwort(200, Art::zurueckhalten)});
  musik::MusikVorlader vorlader(speicher.lade_optionen());
  auto erste = vorlader.vorladen(quelle("/a.m4a"));
  auto zweite = vorlader.vorladen(quelle("/a.m4a"));
  EXPECT_EQ(erste->zustand(), "laedt");
  EXPECT_EQ(fehler_von(*erste, 50ms), "musik_nicht_geladen Zeit abgelaufen");
  speicher.loslassen();
  const musik::MusikBytes bytes = erste->warte();
  EXPECT_EQ(*bytes, spur());
  EXPECT_EQ(zweite->warte(), bytes) << "alle Halter teilen dieselben Bytes";
  EXPECT_EQ(zweite->zustand(), "bereit");
  EXPECT_EQ(zweite->fehler_code(), std::nullopt);

  erste->freigeben();
  // If this second call counted, the holders would fall from 2 to 0 and the buffer would go
  // although zweite still has it.
  erste->freigeben();
  EXPECT_EQ(fehler_von(*erste), "musik_nicht_geladen freigegeben");
  EXPECT_EQ(zweite->warte(), bytes) << "zweimal freigeben nimmt nur einen Halter";
  auto dritte = vorlader.vorladen(quelle("/a.m4a"));
  EXPECT_EQ(dritte->warte(), bytes) << "solange jemand hält, wird nicht neu geladen";
  EXPECT_EQ(speicher.anfragen("/a.m4a").size(), 1u);

  zweite->freigeben();
  dritte->freigeben();
  // Both remaining holders are gone, so this preload finds no buffer to join and sends the second
  // request.
  auto vierte = vorlader.vorladen(quelle("/a.m4a"));
  EXPECT_EQ(*vierte->warte(), spur());
  EXPECT_EQ(speicher.anfragen("/a.m4a").size(), 2u) << "nach der letzten Freigabe wird neu geladen";
}

TEST(Vorladung, FehlschlagWirdNeuGeladen) {
  FalscherSpeicher speicher(FAKTOR);
  // The first request gets 403 and the second 200, so success for zweite proves that a new request
  // was made.
  speicher.antworten("/b.m4a", {antwort(403), antwort(200)});
  musik::MusikVorlader vorlader(speicher.lade_optionen());
  auto erste = vorlader.vorladen(quelle("/b.m4a"));
  EXPECT_EQ(fehler_von(*erste), "musik_url_abgelaufen HTTP 403");
  EXPECT_EQ(erste->zustand(), "fehler");
  EXPECT_EQ(erste->fehler_code(), "musik_url_abgelaufen");
  auto zweite = vorlader.vorladen(quelle("/b.m4a"));
  EXPECT_EQ(*zweite->warte(), spur());
  EXPECT_EQ(erste->zustand(), "fehler") << "der alte Halter behält seinen Fehlschlag";
  EXPECT_EQ(speicher.anfragen("/b.m4a").size(), 2u);
}

TEST(Vorladung, LetzteFreigabeBrichtDenDownloadAb) {
  FalscherSpeicher speicher(FAKTOR);
  speicher.antworten("/c.m4a", {antwort(200, Art::tropfen)});
  musik::MusikVorlader vorlader(speicher.lade_optionen());
  auto vorladung = vorlader.vorladen(quelle("/c.m4a"));
  while (speicher.anfragen("/c.m4a").empty()) std::this_thread::sleep_for(5ms);
  // The loop above waits until the request has reached the store; released earlier, the download
  // might end before there is a request to examine.
  vorladung->freigeben();
  vorladung.reset();
  // The stopped download ends its connection long before the body is through.
  ASSERT_TRUE(speicher.alle_beendet());
  EXPECT_LT(speicher.anfragen("/c.m4a").front().gesendet_bytes, spur().size());
  EXPECT_EQ(speicher.anfragen("/c.m4a").size(), 1u) << "ein abgebrochener Download wird nicht wiederholt";
}

TEST(Vorladung, WarteEndetBeimAbbruch) {
  FalscherSpeicher speicher(FAKTOR);
  speicher.antworten("/d.m4a", {antwort(200, Art::zurueckhalten)});
  musik::MusikVorlader vorlader(speicher.lade_optionen());
  auto vorladung = vorlader.vorladen(quelle("/d.m4a"));
  try {
    // The answer is still held back, so only the callback can end this wait, which has no time
    // limit.
    vorladung->warte(std::nullopt, [] { return true; });
    FAIL() << "nicht abgebrochen";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "musik_nicht_geladen");
    EXPECT_EQ(fehler.text, "abgebrochen");
  }
  // Lets the held answer go before the objects are destroyed in reverse order: holder, loader,
  // store.
  speicher.loslassen();
}

}  // namespace
}  // namespace fieldreel::test
