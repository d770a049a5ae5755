// The start-up clean-up of the photo and logo caches: only old cache files and
// left-over ".teil" files go, and game folders only once they are empty.

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "bibliothek_umgebung.hpp"
#include "library/bild_caches.hpp"

namespace fieldreel::test {
namespace {

// Lists folders as well as files, with paths relative to the given folder, so a comparison also
// shows whether an emptied game folder has gone.
std::set<std::string> dateien(const fs::path& ordner) {
  std::set<std::string> namen;
  for (const auto& e : fs::recursive_directory_iterator(ordner))
    namen.insert(fs::relative(e.path(), ordner).string());
  return namen;
}

class BildCaches : public BibliothekUmgebung {
 protected:
  static void anlegen(const fs::path& pfad, int alter_tage) {
    // lege_an cannot write into a folder that does not exist yet.
    fs::create_directories(pfad.parent_path());
    altere(lege_an(pfad), std::chrono::hours(24 * alter_tage));
  }
};

// The age limit lies between 29 and 31 days. Other file types stay however old they are, and so
// does a photo lying directly in the cache folder instead of in a game folder.
TEST_F(BildCaches, FotoCacheVerliertNurAlteDateien) {
  const fs::path fotos = orte().get_fotos_dir();
  anlegen(fotos / "spiel-a" / "alt.jpg", 31);
  anlegen(fotos / "spiel-a" / "ALT2.JPG", 31);
  anlegen(fotos / "spiel-a" / "neu.jpg", 29);
  anlegen(fotos / "spiel-a" / "x.jpg.1-2-3.teil", 31);
  anlegen(fotos / "spiel-a" / "notiz.txt", 40);
  anlegen(fotos / "spiel-b" / "alt.jpg", 31);
  anlegen(fotos / "lose.jpg", 40);
  // Two old photos and the ".teil" file in spiel-a plus one photo in spiel-b make 4; the removed
  // folder spiel-b is not counted.
  EXPECT_EQ(library::raeume_foto_cache(orte()), 4u);
  EXPECT_EQ(dateien(fotos), (std::set<std::string>{"spiel-a", "spiel-a/neu.jpg", "spiel-a/notiz.txt", "lose.jpg"}));
}

TEST_F(BildCaches, SponsorCacheVerliertNurAlteDateien) {
  const fs::path sponsoren = orte().get_sponsoren_dir();
  anlegen(sponsoren / "alt.png", 31);
  anlegen(sponsoren / "neu.png", 29);
  anlegen(sponsoren / "a.png.9-9-9.teil", 31);
  anlegen(sponsoren / "liesmich.txt", 40);
  // alt.png and the ".teil" file; the 40-day-old text file is not a cache file.
  EXPECT_EQ(library::raeume_sponsor_cache(orte()), 2u);
  EXPECT_EQ(dateien(sponsoren), (std::set<std::string>{"neu.png", "liesmich.txt"}));
}

TEST_F(BildCaches, OhneOrdnerWirdNichtsAngelegt) {
  EXPECT_EQ(library::raeume_foto_cache(orte()), 0u);
  EXPECT_EQ(library::raeume_sponsor_cache(orte()), 0u);
  // Anlegen::nein keeps the question itself from creating the folder whose absence is checked.
  EXPECT_FALSE(fs::exists(orte().get_fotos_dir(Anlegen::nein)));
  EXPECT_FALSE(fs::exists(orte().get_sponsoren_dir(Anlegen::nein)));
}

}  // namespace
}  // namespace fieldreel::test
