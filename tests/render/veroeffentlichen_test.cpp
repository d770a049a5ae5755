// Result names, publishing under working names, and the clean-up of leftovers.

#include <gtest/gtest.h>

#include <fstream>

#include "ffmpeg/render_fehler.hpp"
#include "ffmpeg_hilfe.hpp"
#include "render/anfrage_form.hpp"
#include "render/begleitdateien.hpp"
#include "render/ergebnis_name.hpp"
#include "render/render_reste.hpp"
#include "render/veroeffentlichen.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Opening for output truncates, so an existing file is replaced rather than appended to. The
// temporary stream closes at the end of the statement, so the content is on disk before the next
// line looks at the file. The folder must already exist, since a failed open goes unnoticed here.
void schreiben(const fs::path& pfad, const std::string& inhalt = "x") {
  std::ofstream(pfad, std::ios::binary) << inhalt;
}

// A missing file reads as an empty string, so tests that care about existence ask `fs::exists` as
// well.
std::string lesen(const fs::path& pfad) {
  std::ifstream datei(pfad, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(datei), {});
}

// Takes the calendar values as people write them and shifts them to what `std::tm` expects: years
// since 1900 and months from 0, so March 2025 becomes 125 and 2. The result is an instant in the
// machine's own time zone.
std::time_t lokale_zeit(int jahr, int monat, int tag, int stunde, int minute, int sekunde) {
  std::tm t{};
  t.tm_year = jahr - 1900;
  t.tm_mon = monat - 1;
  t.tm_mday = tag;
  t.tm_hour = stunde;
  t.tm_min = minute;
  t.tm_sec = sekunde;
  // -1 lets `mktime` find out whether daylight saving applies. A fixed 0 would move the June time
  // by an hour in zones that have it.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(ErgebnisName, LabelWirdZuDateinamenteil) {
  // A run of characters outside the permitted set becomes one underscore: ". " in the first label
  // gives one, and so do the two UTF-8 bytes of "ü". Underscores at the ends are dropped, and a
  // label with nothing left falls back to "Match".
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"FC Nord vs. SV Süd", "FC_Nord_vs_SV_S_d"},
      {"__a__", "a"},
      {"A-B_C", "A-B_C"},
      {"  ", "Match"},
      {"", "Match"},
      {"../../x", "x"},
  };
  for (const auto& [label, erwartet] : faelle) EXPECT_EQ(label_fuer_namen(label), erwartet) << label;
}

TEST(ErgebnisName, ZaehltHochWennNameOderArbeitsnameBesteht) {
  const fs::path ordner = testhilfe::neuer_ordner("namen");
  const std::time_t jetzt = lokale_zeit(2025, 3, 1, 14, 5, 9);
  const json anfrage{{"matchLabel", "Heim / Gast"}};
  EXPECT_EQ(_ergebnis_name(einzel_anfrage_lesen(anfrage).match_label, ordner, jetzt),
            "Highlights_Heim_Gast_20250301_140509.mp4");
  schreiben(ordner / "Highlights_Heim_Gast_20250301_140509.mp4");
  EXPECT_EQ(_ergebnis_name(einzel_anfrage_lesen(anfrage).match_label, ordner, jetzt),
            "Highlights_Heim_Gast_20250301_140509_2.mp4");
  // Only the working file carries the suffix _2 here, with no finished video beside it. The name
  // still counts as taken, otherwise two renders could write to the same place.
  schreiben(ordner / "_rendering_Highlights_Heim_Gast_20250301_140509_2.mp4");
  EXPECT_EQ(_ergebnis_name(einzel_anfrage_lesen(anfrage).match_label, ordner, jetzt),
            "Highlights_Heim_Gast_20250301_140509_3.mp4");
  // The fallback label gives a different stem, so the files written above do not push it to a
  // counter.
  EXPECT_EQ(_ergebnis_name(einzel_anfrage_lesen(json::object()).match_label, ordner, jetzt),
            "Highlights_Match_20250301_140509.mp4");
}

TEST(ErgebnisName, PersoenlichMitDatumUndZufallszeichen) {
  const fs::path ordner = testhilfe::neuer_ordner("persoenlich");
  const std::time_t jetzt = lokale_zeit(2025, 6, 7, 10, 0, 0);
  // Indexes into the character set: 0 to 3 spell "abcd" and four times 31 spells "9999". The
  // second group repeats the first to force a collision. After twelve draws the sequence starts
  // again, which is why the third call gets "abcd" once more.
  std::vector<unsigned> folge = {0, 1, 2, 3, 0, 1, 2, 3, 31, 31, 31, 31};
  std::size_t stelle = 0;
  const Zufall zufall = [&](unsigned grenze) {
    EXPECT_EQ(grenze, PERSOENLICH_ZEICHEN.size());
    return folge[stelle++ % folge.size()];
  };
  // 30 February is no calendar date, so the name takes the date of the first game, cut to its day
  // part. With neither present, as in the empty request below, the day of `jetzt` is used.
  const json anfrage{{"datum", "2025-02-30"}, {"spiele", json::array({{{"datum", "2024-11-03T10:00"}}})},
                     {"spielerName", "Max"}};
  EXPECT_EQ(persoenlich_name(anfrage, ordner, jetzt, zufall), "Persoenlich_2024-11-03_abcd.mp4");
  schreiben(ordner / "_rendering_Persoenlich_2024-11-03_abcd.mp4");
  EXPECT_EQ(persoenlich_name(anfrage, ordner, jetzt, zufall), "Persoenlich_2024-11-03_9999.mp4");
  EXPECT_EQ(persoenlich_name(json::object(), ordner, jetzt, zufall), "Persoenlich_2025-06-07_abcd.mp4");
  const std::string echt = persoenlich_name(json{{"datum", "2025-01-31"}}, ordner, jetzt);
  // Has to stop the test on a wrong length, because `substr(23, 4)` below relies on it: 12
  // characters of prefix, 10 of date and one underscore come before the random part.
  ASSERT_EQ(echt.size(), std::string("Persoenlich_2025-01-31_abcd.mp4").size());
  for (char c : echt.substr(23, 4)) EXPECT_NE(PERSOENLICH_ZEICHEN.find(c), std::string_view::npos) << echt;
}

TEST(Veroeffentlichen, OhneMusikErsetztZielUndEntferntAlteBegleiter) {
  const fs::path ordner = testhilfe::neuer_ordner("veroeffentlichen");
  const fs::path arbeit = ordner / "_rendering_a.mp4";
  const fs::path ziel = ordner / "a.mp4";
  schreiben(arbeit, "neu");
  schreiben(ziel, "alt");
  // Both companions belong to the old video. Left in place, they would credit music to a new video
  // that has none.
  schreiben(sidecar_pfad(ziel), "{}");
  schreiben(lizenz_sidecar_pfad(ziel), "{}");
  veroeffentlichen(arbeit, ziel);
  EXPECT_EQ(lesen(ziel), "neu");
  EXPECT_FALSE(fs::exists(arbeit));
  EXPECT_FALSE(fs::exists(sidecar_pfad(ziel)));
  EXPECT_FALSE(fs::exists(lizenz_sidecar_pfad(ziel)));
}

TEST(Veroeffentlichen, MitMusikbegleiterNieOhneNennung) {
  const fs::path ordner = testhilfe::neuer_ordner("veroeffentlichen_musik");
  const fs::path arbeit = ordner / "_rendering_b.mp4";
  const fs::path ziel = ordner / "b.mp4";
  schreiben(arbeit, "video");
  veroeffentlichen(arbeit, ziel, json{{"track_id", "t1"}});
  EXPECT_EQ(lesen(ziel), "video");
  EXPECT_EQ(json::parse(lesen(sidecar_pfad(ziel)))["track_id"], "t1");
  // The companion is prepared under a working name of its own, and nothing of it may remain once
  // it has moved next to the video.
  EXPECT_FALSE(fs::exists(musik_arbeitsdatei(arbeit)));

  // The companion cannot take its place (a folder stands there): the video goes back.
  const fs::path arbeit2 = ordner / "_rendering_c.mp4";
  const fs::path ziel2 = ordner / "c.mp4";
  schreiben(arbeit2, "video2");
  // The inner folder keeps the blocking one from being empty, so a plain remove cannot clear it
  // out of the way and moving a file onto it fails.
  fs::create_directories(sidecar_pfad(ziel2) / "voll");
  try {
    veroeffentlichen(arbeit2, ziel2, json{{"track_id", "t2"}});
    FAIL() << "kein Fehler";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "render_fehler");
    // `rfind` with position 0 is a prefix test. What follows the bracket is left open.
    EXPECT_EQ(fehler.text.rfind("Musik-Nennung nicht gespeichert (", 0), 0u) << fehler.text;
  }
  // The video must not stay under its final name without its credit. It is back under its working
  // name with its content intact, so the caller decides what happens to it, here by
  // `arbeitsnamen_entfernen`.
  EXPECT_FALSE(fs::exists(ziel2));
  EXPECT_EQ(lesen(arbeit2), "video2");
  EXPECT_FALSE(fs::exists(musik_arbeitsdatei(arbeit2)));
  arbeitsnamen_entfernen(arbeit2);
  EXPECT_FALSE(fs::exists(arbeit2));
}

TEST(RenderReste, EntferntNurAlteDateienDesEigenenMusters) {
  const fs::path ordner = testhilfe::neuer_ordner("reste");
  fs::create_directories(ordner / "Export");
  const auto jetzt = fs::file_time_type::clock::now();
  // 13 hours lie past the limit of 43200 s (12 h) for working files but short of the 86400 s (24
  // h) for the export folder. 25 hours lie past both.
  const auto alt = jetzt - std::chrono::hours(13);
  const auto uralt = jetzt - std::chrono::hours(25);
  struct Datei {
    fs::path pfad;
    fs::file_time_type zeit;
    bool bleibt;
  };
  // The pattern decides before the age does: finished videos and their companions stay at 25
  // hours, and so does a name with `_rendering_` in the middle. The two files in `Export` differ
  // only in age.
  const std::vector<Datei> dateien = {
      {ordner / "_rendering_Highlights_A.mp4", alt, false},
      {ordner / "_rendering_Highlights_A.mp4.musik.json.teil", alt, false},
      {ordner / "Highlights_A.mp4.lizenz.json.teil", alt, false},
      {ordner / "_rendering_frisch.mp4", jetzt - std::chrono::hours(1), true},
      {ordner / "Highlights_A.mp4", uralt, true},
      {ordner / "Highlights_A.mp4.musik.json", uralt, true},
      {ordner / "Highlights_A.mp4.lizenz.json", uralt, true},
      {ordner / "x_rendering_.mp4", uralt, true},
      {ordner / "Export" / "alt (mit Musik-Nennung).mp4", uralt, false},
      {ordner / "Export" / "neu (mit Musik-Nennung).mp4", alt, true},
  };
  for (const Datei& d : dateien) {
    schreiben(d.pfad);
    // Writing sets the time to now, so the age has to be set after the content.
    fs::last_write_time(d.pfad, d.zeit);
  }
  // A folder that fits the prefix and is old enough must survive, and it must not be counted among
  // the four removals.
  fs::create_directories(ordner / "_rendering_ordner");
  fs::last_write_time(ordner / "_rendering_ordner", uralt);
  EXPECT_EQ(raeume_rendering_reste(ordner, 43200, 86400, jetzt), 4u);
  for (const Datei& d : dateien) EXPECT_EQ(fs::exists(d.pfad), d.bleibt) << d.pfad;
  EXPECT_TRUE(fs::exists(ordner / "_rendering_ordner"));
  // A missing folder counts as nothing to clean and does not throw.
  EXPECT_EQ(raeume_rendering_reste(ordner / "fehlt"), 0u);
}

}  // namespace
}  // namespace fieldreel::render
