#include "shell/fenster.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "seitenserver.hpp"
#include "shell/gebietsschema.hpp"

namespace fieldreel::shell {
namespace {

// A bridge for the test page: "addieren" sums its arguments, "spaeter" keeps
// its answer until "freigeben" hands it to another thread, "melden" records
// what the page saw and then closes every window from another thread, as the
// self-update does.
class Testbruecke : public Bruecke {
 public:
  explicit Testbruecke(Fenster*& fenster) : fenster_(fenster) {}
  ~Testbruecke() override {
    for (auto& faden : faeden) faden.join();
  }

  std::vector<std::string> methoden() const override { return {"addieren", "spaeter", "freigeben", "melden", "gibtsnicht"}; }

  void aufrufen(const std::string& methode, const nlohmann::json& argumente, Antwort antwort) override {
    ++aufrufe;
    if (methode == "addieren") return antwort.erfuellen(argumente.at(0).get<int>() + argumente.at(1).get<int>());
    if (methode == "spaeter") {
      gehalten.emplace(antwort);
      return;
    }
    if (methode == "freigeben") {
      faeden.emplace_back([offen = *gehalten] { offen.erfuellen("spaet beantwortet"); });
      gehalten.reset();
      return antwort.erfuellen(true);
    }
    if (methode == "melden") {
      gemeldet = argumente;
      faeden.emplace_back([this] { fenster_->_quit_for_update(); });
      return antwort.erfuellen(nullptr);
    }
    throw std::invalid_argument("unbekannte Methode " + methode);
  }

  nlohmann::json gemeldet;
  int aufrufe = 0;
  std::optional<Antwort> gehalten;
  std::vector<std::thread> faeden;

 private:
  Fenster*& fenster_;
};

// Stops the loop after 20 s so that a broken page cannot hang the test run.
bool* sicherung_setzen() {
  static bool ist_abgelaufen;
  ist_abgelaufen = false;
  g_timeout_add_seconds(20, [](gpointer daten) -> gboolean {
    *static_cast<bool*>(daten) = true;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, &ist_abgelaufen);
  return &ist_abgelaufen;
}

// Needs a display; the CTest entry shell.fenster_bruecke runs it under Xvfb.
TEST(FensterMitBildschirm, BrueckeAntwortetAuchSpaeterUndQuitSchliesstAusAnderemFaden) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "kein Bildschirm";
  ASSERT_TRUE(fenster_werkzeug_starten());

  const Seitenserver server(
      "<script>"
      "const api = window.fieldreel.api;"
      "(async () => {"
      "  const summe = await api.addieren(2, 40);"
      "  let fehler = '';"
      "  try { await api.gibtsnicht(); } catch (e) { fehler = String(e); }"
      "  const spaet = api.spaeter();"
      "  const frei = await api.freigeben();"
      "  await api.melden(summe, fehler, await spaet, frei, typeof window.webkit.messageHandlers.testbruecke);"
      "})().catch(e => fetch('/fehler?' + encodeURIComponent(String(e))));"
      "</script>");
  const std::filesystem::path profil =
      std::filesystem::path(testing::TempDir()) / ("fenster_profil_" + std::to_string(::getpid()));
  std::filesystem::remove_all(profil);
  Fenstereinrichtung einrichtung;
  einrichtung.adresse = server.herkunft() + "/index.html";
  einrichtung.profil = profil;
  Fenster* zeiger = nullptr;
  Testbruecke bruecke(zeiger);
  Fenster fenster(einrichtung);
  zeiger = &fenster;
  fenster.bruecke_anmelden(bruecke, server.herkunft());
  bool ist_geschlossen = false;
  fenster.bei_geschlossen([&] { ist_geschlossen = true; });
  const bool* ist_abgelaufen = sicherung_setzen();

  fenster.zeigen_und_laufen();

  ASSERT_FALSE(*ist_abgelaufen) << "die Seite hat sich nicht gemeldet: " << testing::PrintToString(server.anfragen());
  EXPECT_TRUE(ist_geschlossen);
  ASSERT_TRUE(bruecke.gemeldet.is_array());
  EXPECT_EQ(bruecke.gemeldet.at(0), 42);
  EXPECT_NE(bruecke.gemeldet.at(1).get<std::string>().find("unbekannte Methode gibtsnicht"), std::string::npos);
  // An answer kept by the bridge and given later from another thread arrives.
  EXPECT_EQ(bruecke.gemeldet.at(2), "spaet beantwortet");
  EXPECT_EQ(bruecke.gemeldet.at(3), true);
  EXPECT_EQ(bruecke.gemeldet.at(4), "undefined");
  // The web storage lives in the given profile folder, not in WebKit's default.
  EXPECT_TRUE(std::filesystem::is_directory(profil / "Daten"));
  std::filesystem::remove_all(profil);
}

// The guard: a page of another origin (here data:) gets the rejection and the
// bridge never runs. The page reports by fetching from the test server.
TEST(FensterMitBildschirm, FremdeSeiteWirdAbgewiesen) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "kein Bildschirm";
  ASSERT_TRUE(fenster_werkzeug_starten());
  Fenster* zeiger = nullptr;
  const Seitenserver melder("", [&zeiger](const std::string& ziel) {
    if (ziel.rfind("/melden", 0) == 0) zeiger->_quit_for_update();
  });
  Fenstereinrichtung einrichtung;
  const std::string seite = "<script>(async () => {"
                            "  let text = 'angenommen';"
                            "  try { await window.fieldreel.api.addieren(1, 2); } catch (e) { text = e.message; }"
                            "  await fetch('" + melder.herkunft() + "/melden?' + encodeURIComponent(text), {mode: 'no-cors'});"
                            "})();</script>";
  // Escaped as WebKit writes the address, so that the guard lets the start page load.
  gchar* verschluesselt = g_uri_escape_string(seite.c_str(), nullptr, FALSE);
  einrichtung.adresse = std::string("data:text/html,") + verschluesselt;
  g_free(verschluesselt);
  const std::filesystem::path profil =
      std::filesystem::path(testing::TempDir()) / ("fenster_fremd_" + std::to_string(::getpid()));
  einrichtung.profil = profil;
  Testbruecke bruecke(zeiger);
  Fenster fenster(einrichtung);
  zeiger = &fenster;
  fenster.bruecke_anmelden(bruecke, "http://127.0.0.1:8000");
  const bool* ist_abgelaufen = sicherung_setzen();

  fenster.zeigen_und_laufen();

  ASSERT_FALSE(*ist_abgelaufen) << "die Seite hat sich nicht gemeldet";
  const auto anfragen = melder.anfragen();
  ASSERT_FALSE(anfragen.empty());
  gchar* text = g_uri_unescape_string(anfragen.back().substr(anfragen.back().find('?') + 1).c_str(), nullptr);
  EXPECT_STREQ(text, "Nur für die eigene Oberfläche.");
  g_free(text);
  EXPECT_EQ(bruecke.aufrufe, 0);
  std::filesystem::remove_all(profil);
}

}  // namespace
}  // namespace fieldreel::shell
