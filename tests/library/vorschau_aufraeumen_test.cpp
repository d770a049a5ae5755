// The clean-up of cache files whose recording is gone.
#include <gtest/gtest.h>

#include "library/meta_datei.hpp"
#include "library/vorschau_aufraeumen.hpp"
#include "bibliothek_umgebung.hpp"

namespace fieldreel::test {
namespace {

using VorschauAufraeumen = BibliothekUmgebung;

TEST_F(VorschauAufraeumen, EntferntNurWaisenDesEigenenMusters) {
  lege_an(videos() / "Spiel.mp4", "12345");
  lege_an(videos() / "Spiel_HD.mp4", "123");
  lege_an(videos() / "_downscaling_Abend_HD.mp4", "1234567");
  lege_an(videos() / "Notiz.txt", "12");
  fs::create_directories(videos() / "Ordner.mp4");
  const fs::path vorschau = orte().get_vorschau_dir();

  const std::set<std::string> bleiben = {
      "Spiel__5.jpg", "Spiel__5.json", "Spiel_HD__3.jpg",
      "_downscaling_Abend_HD__7.json",  // a copy in progress keeps its entries
      "Spiel__5.jpg.tmp",               // being written for a present recording
      "Spiel__5.t2700.jpg", "Spiel__5.lautheit.json",  // the timeline's entries
      "Notiz__2.txt", "Spiel__9.png", "__9.jpg", "Spiel__9a.jpg", "liesmich.txt"};
  const std::set<std::string> weg = {
      "Spiel__9.jpg", "Spiel__9.json",  // the recording changed its size
      "Alt__5.jpg", "Alt__5.json",      // renamed or deleted
      "Alt__5.t60.jpg", "Spiel__9.lautheit.json", "Alt__5.lautheit.json.tmp",
      "Notiz__2.jpg",                   // not a recording
      "Ordner__0.json", "Alt__5.jpg.tmp", "Alt__5.json.tmp"};
  for (const auto& name : bleiben) lege_an(vorschau / name);
  for (const auto& name : weg) lege_an(vorschau / name);
  fs::create_directories(vorschau / "Unter__1.jpg");

  EXPECT_EQ(library::raeume_vorschau(orte()), weg.size());
  std::set<std::string> erwartet = bleiben;
  erwartet.insert("Unter__1.jpg");
  EXPECT_EQ(inhalt(vorschau), erwartet);
  EXPECT_EQ(library::raeume_vorschau(orte()), 0u);
}

TEST_F(VorschauAufraeumen, LeererVideoordnerLeertDenCache) {
  const fs::path vorschau = orte().get_vorschau_dir();
  lege_an(vorschau / "Spiel__5.jpg");
  lege_an(vorschau / "fremd.jpg");
  EXPECT_EQ(library::raeume_vorschau(orte()), 1u);
  EXPECT_EQ(inhalt(vorschau), std::set<std::string>{"fremd.jpg"});
}

}  // namespace
}  // namespace fieldreel::test
