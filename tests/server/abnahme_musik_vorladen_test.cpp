// A render request with library music whose preload cannot start its loading
// thread, over HTTP against the server that create_server builds: the answer
// names the failure, no job is left in the list and nothing was requested from
// the store.

#include <gtest/gtest.h>

#include <system_error>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "common/host_endung.hpp"
#include "falscher_speicher.hpp"
#include "highlight_auftraege.hpp"
#include "music/musik_quelle.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

// Every thread a preload asks for is refused, as a system out of threads refuses it.
std::thread kein_faden(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "kein Faden");
}

TEST(AbnahmeMusikVorladen, OhneLadefadenAntwortet500UndLegtKeinenJobAn) {
  FalscherSpeicher speicher;
  speicher.antworten("/a.m4a", {SpeicherAntwort{200, test_spur(), {}, SpeicherAntwort::Art::ganz, 0}});
  server::DienstOptionen optionen;
  optionen.laden = speicher.lade_optionen();
  optionen.laden.faden_starten = kein_faden;
  GestarteterServer server(optionen);
  server.ordner().einstellungen().save_settings(json{{EINSTELLUNG_HOST_ENDUNG, STORE_ENDUNG}});
  mp4_machen(server.ordner().orte().get_videos_dir() / "A.mp4", "testsrc2=size=320x180:rate=25:duration=2",
             "sine=f=440:d=2");
  server.starten();

  const json anfrage{{"src", "A.mp4"},
                     {"settings", {{"showLogos", false}}},
                     {"markers", json::array({marker("tor", 0.5, 1.5)})},
                     {"musik",
                      {{"trackId", "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b"},
                       {"quelle", musik::quelle_json(test_quelle("/a.m4a"))},
                       {"analyse", {{"format", "fieldreel-musik-analyse"}}},
                       {"credit", {{"credit_text", "Musik: Titel von X"}}}}}};
  const Antwort antwort = post_json(server.port(), "/api/highlights", anfrage.dump());
  EXPECT_EQ(antwort.status, 500) << antwort.koerper;
  const json koerper = als_json(antwort);
  EXPECT_EQ(koerper.value("error", ""), "Die Musik ließ sich nicht laden (kein Ladefaden).") << antwort.koerper;
  EXPECT_EQ(koerper.value("fehlerCode", ""), "musik_nicht_geladen") << antwort.koerper;
  EXPECT_EQ(antwort.koerper.find("geheim"), std::string::npos) << "the answer shows the signature";
  EXPECT_EQ(liste(server.port()), json::array()) << "a refused request leaves no job";
  EXPECT_TRUE(speicher.anfragen().empty()) << "nothing was loaded";
}

}  // namespace
}  // namespace fieldreel::test
