/*
 * Builds a separate installation on disk for each test and produces the requests that are checked
 * against it. SetUp creates the folders and the Orte object first, because the helpers that lay
 * down videos, photos, logos and music ask it for their target folders. The request builders touch
 * no files and return valid minimal bodies that tests then alter. The two unpacking functions turn
 * an unexpected outcome into a recorded test failure and let the test go on.
 */
#include "anfrage_umgebung.hpp"

#include <fstream>
#include <random>

namespace fieldreel::test {

void AnfrageUmgebung::SetUp() {
  std::random_device zufall;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterised tests have slashes in their names, which would turn the folder name into nested
  // folders. The random number keeps runs at the same time apart.
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  wurzel_ = fs::temp_directory_path() / ("fieldreel_anfrage_" + name + "_" + std::to_string(zufall()));
  fs::create_directories(wurzel_ / "programm");
  fs::create_directories(wurzel_ / "home");
  orte_ = std::make_unique<Orte>(wurzel_ / "programm", wurzel_ / "home", Bauart::gepackt);
  lege_an(videos() / "A.mp4", "a");
  lege_an(videos() / "B.mp4", "b");
}

void AnfrageUmgebung::TearDown() {
  // With an error code remove_all does not throw, so a folder that cannot be deleted does not fail
  // the test.
  std::error_code fehler;
  fs::remove_all(wurzel_, fehler);
}

fs::path AnfrageUmgebung::lege_an(const fs::path& pfad, const std::string& inhalt) {
  fs::create_directories(pfad.parent_path());
  std::ofstream datei(pfad, std::ios::binary);
  datei << inhalt;
  EXPECT_TRUE(datei.good()) << pfad;
  return pfad;
}

fs::path AnfrageUmgebung::foto(const std::string& id, const std::string& inhalt) {
  return lege_an(orte_->get_fotos_dir() / (id + ".jpg"), inhalt);
}

std::string AnfrageUmgebung::png_kopf(std::uint32_t breite_px, std::uint32_t hoehe_px) {
  // The length is given because the literal contains NUL bytes: 8 for the signature, 4 for the
  // chunk length and 4 for IHDR make 16.
  std::string kopf("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  // PNG stores both sizes with the highest byte first, so 320 becomes 00 00 01 40.
  for (const std::uint32_t wert : {breite_px, hoehe_px})
    for (int verschiebung = 24; verschiebung >= 0; verschiebung -= 8) kopf += static_cast<char>((wert >> verschiebung) & 0xFF);
  return kopf + std::string("\x08\x06\0\0\0rest", 9);
}

fs::path AnfrageUmgebung::logo(const std::string& id, const std::string& inhalt) {
  return lege_an(orte_->get_sponsoren_dir() / (id + ".png"), inhalt);
}

// The audio file and its record share the hash as their name. Tests rely on the length of 30 s and
// on the returned keys: without rechte_bestaetigt_am the choice is invalid.
json AnfrageUmgebung::eigene_musik_ablegen() {
  const std::string sha(64, 'a');
  const fs::path ordner = orte_->get_musik_eigen_dir();
  lege_an(ordner / (sha + ".m4a"), "moov");
  lege_an(ordner / (sha + ".json"), json{{"format", "fieldreel-eigene-musik"},
                                         {"version", 1},
                                         {"sha256", sha},
                                         {"dateiname", "Lied.mp3"},
                                         {"dauer", 30.0},
                                         {"lufs", nullptr},
                                         {"true_peak_dbtp", nullptr},
                                         {"erstellt", "2026-01-01T10:00:00+01:00"}}
                                        .dump(1));
  return {{"quelle", "eigen"}, {"sha256", sha}, {"rechte_bestaetigt_am", "2026-01-02T09:30"}};
}

json AnfrageUmgebung::datei_anfrage(const std::string& src) {
  return json{{"src", src}, {"markers", json::array()}, {"settings", json::object()}};
}

json AnfrageUmgebung::spiele_anfrage(const std::string& umfang, std::size_t spiele, std::size_t dateien) {
  json liste = json::array();
  for (std::size_t s = 0; s < spiele; ++s) {
    json spiel{{"dateien", json::array()}, {"titel", {{"oben", "Oben"}, {"unten", "FC A – FC B"}}}};
    for (std::size_t d = 0; d < dateien; ++d) spiel["dateien"].push_back({{"src", "A.mp4"}, {"markers", json::array()}});
    liste.push_back(std::move(spiel));
  }
  return json{{"umfang", umfang}, {"spiele", std::move(liste)}};
}

HandlerAntwort antwort_von(const std::variant<jobs::RenderAuftrag, HandlerAntwort>& ergebnis) {
  if (const auto* antwort = std::get_if<HandlerAntwort>(&ergebnis)) return *antwort;
  ADD_FAILURE() << "Anfrage wurde angenommen: " << std::get<jobs::RenderAuftrag>(ergebnis).anfrage.dump();
  // Status 0 and a null body match no expected answer, so the comparisons that follow fail too
  // instead of crashing.
  return HandlerAntwort{0, nullptr};
}

jobs::RenderAuftrag auftrag_von(const std::variant<jobs::RenderAuftrag, HandlerAntwort>& ergebnis) {
  if (const auto* auftrag = std::get_if<jobs::RenderAuftrag>(&ergebnis)) return *auftrag;
  const auto& antwort = std::get<HandlerAntwort>(ergebnis);
  ADD_FAILURE() << "Anfrage abgelehnt: " << antwort.status << " " << antwort.koerper.dump();
  return {};
}

}  // namespace fieldreel::test
