#include "shell/wache.hpp"

#include <gtest/gtest.h>

namespace fieldreel::shell {
namespace {

// Which addresses count as the own interface at http://127.0.0.1:8000.
TEST(Wache, NurDieEigeneHerkunftZaehlt) {
  struct Fall {
    const char* adresse;
    bool ist_eigen;
    const char* grund;
  };
  const Fall faelle[] = {
      {"http://127.0.0.1:8000/index.html", true, "die Oberfläche"},
      {"http://127.0.0.1:8000/player.html?x=1#a", true, "Anfrage und Anker ändern die Herkunft nicht"},
      {"HTTP://127.0.0.1:8000/", true, "Schema ohne Rücksicht auf Groß- und Kleinschreibung"},
      {"http://127.0.0.1:8001/index.html", false, "anderer Port"},
      {"http://127.0.0.1/index.html", false, "Standardport 80"},
      {"https://127.0.0.1:8000/", false, "anderes Schema"},
      {"http://127.0.0.2:8000/", false, "anderer Rechner"},
      {"http://localhost:8000/", false, "anderer Name desselben Rechners"},
      {"http://127.0.0.1:8000@boese.example/", false, "Benutzerteil vor dem fremden Rechner"},
      {"http://boese.example/#http://127.0.0.1:8000", false, "eigene Adresse nur im Anker"},
      {"data:text/html,<p>http://127.0.0.1:8000</p>", false, "data: hat keine Herkunft"},
      {"about:blank", false, "about: hat keine Herkunft"},
      {"file:///tmp/index.html", false, "file: hat keinen Rechner"},
      {"", false, "leer"},
      {"kein uri", false, "unlesbar"},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(ist_von_herkunft(fall.adresse, "http://127.0.0.1:8000"), fall.ist_eigen) << fall.adresse << ": " << fall.grund;
  }
}

TEST(Wache, HerkunftSchreibtDenPortImmer) {
  EXPECT_EQ(herkunft_von("http://Example.ORG/a"), "http://example.org:80");
  EXPECT_EQ(herkunft_von("https://example.org/a"), "https://example.org:443");
  EXPECT_EQ(herkunft_von("data:text/plain,x"), "");
}

}  // namespace
}  // namespace fieldreel::shell
