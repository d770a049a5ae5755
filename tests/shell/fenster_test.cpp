#include "shell/fenster.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/gebietsschema.hpp"

namespace fieldreel::shell {
namespace {

// A bridge for the test page: "addieren" sums its arguments, "melden" records
// what the page saw and then closes every window from another thread, as the
// self-update does.
class Testbruecke : public Bruecke {
 public:
  explicit Testbruecke(Fenster*& fenster) : fenster_(fenster) {}

  nlohmann::json aufrufen(const std::string& methode, const nlohmann::json& argumente) override {
    if (methode == "addieren") return argumente.at(0).get<int>() + argumente.at(1).get<int>();
    if (methode == "melden") {
      gemeldet = argumente;
      schliesser = std::thread([this] { fenster_->_quit_for_update(); });
      return nullptr;
    }
    throw std::invalid_argument("unbekannte Methode " + methode);
  }

  nlohmann::json gemeldet;
  std::thread schliesser;

 private:
  Fenster*& fenster_;
};

// Needs a display; the CTest entry shell.fenster_bruecke runs it under Xvfb.
TEST(FensterMitBildschirm, BrueckeAntwortetUndQuitSchliesstAusAnderemFaden) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "kein Bildschirm";
  ASSERT_TRUE(fenster_werkzeug_starten());

  const std::string seite =
      "data:text/html,<script>"
      "const b = window.webkit.messageHandlers.testbruecke;"
      "(async () => {"
      "  const summe = await b.postMessage({methode: 'addieren', argumente: [2, 40]});"
      "  let fehler = '';"
      "  try { await b.postMessage({methode: 'gibtsnicht', argumente: []}); } catch (e) { fehler = String(e); }"
      "  await b.postMessage({methode: 'melden', argumente: [summe, fehler, document.title]});"
      "})();"
      "</script>";
  const std::filesystem::path profil =
      std::filesystem::path(testing::TempDir()) / ("fenster_profil_" + std::to_string(::getpid()));
  std::filesystem::remove_all(profil);
  Fenstereinrichtung einrichtung;
  einrichtung.adresse = seite;
  einrichtung.profil = profil;
  Fenster* zeiger = nullptr;
  Testbruecke bruecke(zeiger);
  Fenster fenster(einrichtung);
  zeiger = &fenster;
  fenster.bruecke_anmelden("testbruecke", bruecke);
  bool ist_geschlossen = false;
  fenster.bei_geschlossen([&] { ist_geschlossen = true; });
  // Safety net so a broken page cannot hang the test run.
  bool ist_abgelaufen = false;
  g_timeout_add_seconds(60, [](gpointer daten) -> gboolean {
    *static_cast<bool*>(daten) = true;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, &ist_abgelaufen);

  fenster.zeigen_und_laufen();
  if (bruecke.schliesser.joinable()) bruecke.schliesser.join();

  ASSERT_FALSE(ist_abgelaufen) << "die Seite hat sich nicht gemeldet";
  EXPECT_TRUE(ist_geschlossen);
  ASSERT_TRUE(bruecke.gemeldet.is_array());
  EXPECT_EQ(bruecke.gemeldet.at(0), 42);
  EXPECT_NE(bruecke.gemeldet.at(1).get<std::string>().find("unbekannte Methode gibtsnicht"), std::string::npos);
  // The web storage lives in the given profile folder, not in WebKit's default.
  EXPECT_TRUE(std::filesystem::is_directory(profil / "Daten"));
  std::filesystem::remove_all(profil);
}

}  // namespace
}  // namespace fieldreel::shell
