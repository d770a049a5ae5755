// Hostile and broken inputs: the planner never crashes or hangs; it gives an
// invalid plan for a bad analysis, a sound plan for odd but usable input, and
// the scene format's text for a broken scenes object.

#include <gtest/gtest.h>

#include <functional>

#include "music/planer.hpp"
#include "plan_hilfe.hpp"
#include "plan_pruefung.hpp"
#include "scenes/szenen_fehler.hpp"
#include "scenes/szenen_lesen.hpp"

namespace fieldreel::musik {
namespace {

using nlohmann::json;

// Takes the base by value, so the caller's analysis stays as it was. merge_patch merges nested
// objects key by key but replaces an array whole, and a null in the patch removes its key.
json mit(json basis, const json& aenderung) {
  basis.merge_patch(aenderung);
  return basis;
}

// The scenes that use it have one section over frames 250 to 750 at 25 fps, 10 s to 30 s, so this
// moment lies 5 s after the start.
const json TOR = json::array({test::moment("t", "tor", 15, 4)});

json plan(const json& szenen, const json& analyse, const json& einstellungen = nullptr,
          const json& ereignisse = json::array()) {
  return plane(szenen::szenen_aus_json(szenen), analyse, einstellungen, ereignisse).als_json();
}

// An analysis with `anzahl` beats every 0.25 s, valid in every other respect.
json viele_beats(std::size_t anzahl) {
  const double dauer = static_cast<double>(anzahl) * 0.25;
  json a = test::analyse({.dauer_s = 2, .beat_abstand_s = 0.25});
  std::vector<double> beats(anzahl), downbeats;
  for (std::size_t i = 0; i < anzahl; ++i) {
    beats[i] = static_cast<double>(i) * 0.25;
    if (i % 4 == 0) downbeats.push_back(beats[i]);
  }
  a["beats"] = std::move(beats);
  a["downbeats"] = std::move(downbeats);
  a["dauer"] = dauer;
  a["musik_ende"] = dauer;
  // One energy value per 0.5 s, rounded up so that a partial last step is covered too: 500,000 s
  // need 1,000,000 values.
  a["energie"]["werte"] = std::vector<double>(static_cast<std::size_t>(std::ceil(dauer / 0.5)), 0.5);
  // 30 s is beat 120 and so a downbeat; with the moment 5 s into the video the music starts at 25
  // s, a downbeat as well, and the anchor can be exact.
  a["hoehepunkte"] = json::array({{{"t", 30.0}, {"staerke", 1.0}}});
  return a;
}

json fuenftausend_abschnitte() {
  std::vector<test::Szene> abschnitte;
  // Each section lasts 250 frames (10 s) and starts 300 frames (12 s) after the one before,
  // leaving a gap of 2 s. Its goal sits 8 s in, and the 5,000 sections add up to 50,000 s of
  // video.
  for (long i = 0; i < 5000; ++i)
    abschnitte.push_back({i * 300, i * 300 + 250,
                          json::array({test::moment(("m" + std::to_string(i)).c_str(), "tor", i * 12.0 + 8.0, 4)})});
  return test::szenen(25, abschnitte);
}

TEST(PlanerBoese, BadInputGivesAnInvalidOrASoundPlan) {
  const json szenen = test::szenen(25, {{250, 750, TOR}});
  const json raster = mit(test::analyse({.dauer_s = 60}), {{"hoehepunkte", {{{"t", 30.0}, {"staerke", 1.0}}}}});
  const json ungueltig = {
      {"gueltig", false}, {"grund", "analyse_ungueltig"}, {"m0", nullptr}, {"schnitte", json::array()}};
  // planen is a function, so each large analysis is built only when its case runs and is released
  // before the next one. erwartet names just the keys that matter to the case.
  struct Fall {
    const char* grund;
    std::function<json()> planen;
    json erwartet;
  };
  const std::vector<Fall> faelle = {
      {"dauer 1e300",
       [&] {
         return plan(szenen, mit(raster, {{"dauer", 1e300}}));
       },
       ungueltig},
      {"dauer 1e300 with musik_ende 1e300",
       [&] {
         // musik_ende grows with dauer, so a mismatch between the two cannot be the reason for the
         // refusal.
         return plan(szenen, mit(raster, {{"dauer", 1e300}, {"musik_ende", 1e300}}));
       },
       ungueltig},
      {"beats backwards",
       [&] {
         return plan(szenen, mit(raster, {{"beats", {3.0, 2.0, 1.0}}, {"downbeats", {1.0}}}));
       },
       ungueltig},
      {"a beat beyond dauer",
       [&] {
         return plan(szenen, mit(raster, {{"beats", {1.0, 61.0}}, {"downbeats", {1.0}}}));
       },
       ungueltig},
      {"2 million beats backwards",
       [&] {
         json a = viele_beats(2'000'000);
         std::reverse(a["beats"].begin(), a["beats"].end());
         return plan(szenen, a);
       },
       ungueltig},
      {"2 million beats on the grid",
       [&] { return plan(szenen, viele_beats(2'000'000)); },
       {{"gueltig", true}, {"ausrichtung", "takt"}, {"anker", {{"abweichung_ms", 0}}}}},
      {"a highlight without t",
       [&] {
         return plan(szenen, mit(raster, {{"hoehepunkte", {{{"staerke", 1.0}}}}}));
       },
       ungueltig},
      {"dauer as boolean",
       [&] {
         // get<double>() on a JSON boolean throws nlohmann's type_error; the case expects an
         // ordinary invalid plan instead.
         return plan(szenen, mit(raster, {{"dauer", true}}));
       },
       ungueltig},
      {"a beat as boolean",
       [&] {
         return plan(szenen, mit(raster, {{"beats", {0.0, true}}}));
       },
       ungueltig},
      {"musik_ende as boolean",
       [&] {
         return plan(szenen, mit(raster, {{"musik_ende", true}}));
       },
       ungueltig},
      {"an analysis that is a list", [&] { return plan(szenen, json::array()); }, ungueltig},
      {"events with booleans, texts and no list are ignored",
       [&] {
         // None of the three entries has usable numbers for von and bis, so the expected value is
         // the complete plan made without events, not just a few keys.
         return plan(
             szenen, raster, nullptr,
             json::array(
                 {{{"art", "pfiff"}, {"von", true}, {"bis", 20}}, {{"art", "pfiff"}, {"von", 10}, {"bis", "x"}}, 7}));
       },
       plan(szenen, raster)},
      {"events that are an object", [&] { return plan(szenen, raster, nullptr, json::object()); }, {{"gueltig", true}}},
      {"a recording length of 1e300",
       [&] {
         // 1e300 s at 25 fps fits no integer frame number, and converting such a double to an
         // integer is undefined in C++, so the length must be bounded before it becomes a frame
         // limit.
         return plan(test::szenen(25, {{250, 750, TOR}}, {}, 1e300), raster);
       },
       {{"gueltig", true}}},
      {"5,000 sections",
       [&] {
         return plan(fuenftausend_abschnitte(),
                     mit(raster, {{"dauer", 100000.0},
                                  {"musik_ende", 100000.0},
                                  {"energie", {{"werte", std::vector<double>(200000, 0.5)}}}}));
       },
       {{"gueltig", true}, {"video_dauer", 50000.0}, {"anker", {{"art", "tor"}, {"abweichung_ms", 0}}}}},
      {"own music of 1e300 s started at 1e299 s",
       [&] { return plane_eigen(szenen::szenen_aus_json(szenen), 1e300, 1e299, nullptr).als_json(); },
       {{"gueltig", true}, {"musik_ende", 20.0}}},
      {"a preview of a 1e300-s track with its highlight at 1e299 s",
       [&] {
         // At this size a double cannot resolve seconds, so 1e299 minus 5 s is still 1e299; the
         // preview has to report full coverage all the same.
         return machbarkeit(szenen::szenen_aus_json(szenen),
                            {{"dauer_sek", 1e300},
                             {"hoehepunkte", {{{"t", 1e299}, {"staerke", true}}, {{"t", 1e299}, {"staerke", 2}}}}},
                            nullptr)
             .als_json();
       },
       {{"ergebnis", "hoehepunkt_passt"}, {"abdeckung", 1.0}}},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(test::abweichung(fall.planen(), fall.erwartet), "") << fall.grund;
  }
}

TEST(PlanerBoese, BrokenScenesAndSettingsFailWithTheirText) {
  szenen::SzenenObjekt ueberlappend = szenen::szenen_aus_json(test::szenen(25, {{0, 250}, {300, 500}}));
  // Changed after parsing, so plane itself has to check the sections: the second now starts at
  // frame 200, before the first ends at 250.
  ueberlappend.abschnitte[1].s_bild = 200;
  szenen::SzenenObjekt leer = szenen::szenen_aus_json(test::szenen(25, {{0, 250}}));
  // End and start are both frame 0, which leaves a section with no frames.
  leer.abschnitte[0].e_bild = 0;
  struct Fall {
    const char* grund;
    std::function<void()> planen;
    const char* text;
  };
  const json analyse = test::analyse();
  const std::vector<Fall> faelle = {
      {"overlapping sections built in the program", [&] { plane(ueberlappend, analyse, nullptr, nullptr); },
       "Abschnitte ueberlappen oder sind nicht sortiert."},
      {"a section without frames", [&] { plane(leer, analyse, nullptr, nullptr); },
       "Abschnitt ohne gueltiges S/n_bilder."},
      {"n_bilder as boolean",
       [&] {
         json j = test::szenen(25, {{0, 250}});
         j["abschnitte"][0]["n_bilder"] = true;
         plane(szenen::szenen_aus_json(j), analyse, nullptr, nullptr);
       },
       "Abschnitt ohne gueltiges S/n_bilder."},
      {"a setting as boolean",
       [&] {
         plane(szenen::szenen_aus_json(test::szenen(25, {{0, 250}})), analyse, {{"verlaengern_max", true}}, nullptr);
       },
       "Ungueltiger Wert fuer verlaengern_max: true"},
      {"the preview of own music on broken scenes", [&] { plane_eigen(leer, 60, 0, nullptr); },
       "Abschnitt ohne gueltiges S/n_bilder."},
      {"the track preview on broken scenes",
       [&] {
         machbarkeit(ueberlappend, {{"dauer_sek", 60}}, nullptr);
       },
       "Abschnitte ueberlappen oder sind nicht sortiert."},
  };
  for (const auto& fall : faelle) {
    try {
      fall.planen();
      // Reached only when nothing was thrown. The try block is there because EXPECT_THROW checks
      // the type alone, while the text matters here; an exception of another type escapes the
      // handler and ends the test.
      ADD_FAILURE() << fall.grund;
    } catch (const szenen::SzenenFehler& f) {
      EXPECT_STREQ(f.what(), fall.text) << fall.grund;
    }
  }
}

}  // namespace
}  // namespace fieldreel::musik
