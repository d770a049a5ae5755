/*
 * Pins how a card described in JSON against a reference width lands in whole pixels on an output
 * of another width, and where a sponsor plate goes beside it. Both functions take the same JSON
 * and return an empty optional for input they refuse, so tests that read single results assert the
 * optional before they dereference it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "render/tafel_geometrie.hpp"

namespace fieldreel::render {
namespace {

using nlohmann::json;

TEST(TafelGeometrie, SkaliertAufDieAusgabe) {
  const json tafel = {{"referenzBreite", 1920}, {"massstab", 2},   {"rand", 10},
                      {"x", 60},                {"y", 40},         {"breite", 600},
                      {"hoehe", 200},           {"uhr", {{"x", 200}, {"y", 20}, {"w", 90}, {"h", 45}}}};
  // The factor is 1280 / 1920 = 2/3. The margin pulls the origin outwards, (60 - 10) * 2/3 = 33,
  // and the size is divided by massstab first, 200 / 2 * 2/3 = 67. The uhr offset counts from x
  // without the margin: (60 + 200) * 2/3 = 173.
  const auto geo = tafel_geometrie(tafel, 1280);
  ASSERT_TRUE(geo);
  EXPECT_EQ(*geo, (TafelGeometrie{33, 20, 200, 67, UhrFeld{173, 40, 60, 30}}));
}

TEST(TafelGeometrie, HalbeRundenZurGeradenZahlUndMindestens2) {
  const json tafel = {{"referenzBreite", 1280}, {"x", 5}, {"y", 7}, {"breite", 5}, {"hoehe", 9}, {"massstab", 1}};
  // With a factor of 1/2, 2.5 goes to 2, 3.5 to 4 and 4.5 to 4; rounding halves up would give 3
  // and 5.
  EXPECT_EQ(tafel_geometrie(tafel, 640), (TafelGeometrie{2, 4, 2, 4, std::nullopt}));
  const json winzig = {{"breite", 1}, {"hoehe", 1}};
  EXPECT_EQ(tafel_geometrie(winzig, 640), (TafelGeometrie{0, 0, 2, 2, std::nullopt}));
  // Defaults: referenzBreite 1920, massstab 1, rand 0, x 0, y 0.
  EXPECT_EQ(tafel_geometrie(json{{"breite", 960}, {"hoehe", 270}}, 1920), (TafelGeometrie{0, 0, 960, 270, std::nullopt}));
}

TEST(TafelGeometrie, UnlesbareTafelnFallenWeg) {
  const json gut = {{"breite", 600}, {"hoehe", 200}};
  const std::vector<std::pair<std::string, json>> faelle = {
      {"referenzBreite", 0},   {"referenzBreite", -1920}, {"massstab", 0},    {"massstab", -1},
      {"massstab", "2"},       {"x", "links"},            {"rand", true},     {"breite", json()},
      {"hoehe", json::array()}, {"referenzBreite", 1e300}, {"uhr", "oben"},   {"uhr", {{"x", 1}, {"y", 2}, {"w", 3}}},
  };
  for (const auto& [glied, wert] : faelle) {
    // A fresh copy each round means a single member differs from a readable card, so the refusal
    // belongs to that member.
    json tafel = gut;
    tafel[glied] = wert;
    EXPECT_FALSE(tafel_geometrie(tafel, 1280)) << glied << "=" << wert.dump();
  }
  EXPECT_FALSE(tafel_geometrie(gut, 0));
  EXPECT_FALSE(tafel_geometrie(gut, -640));
  EXPECT_FALSE(tafel_geometrie(json::array(), 1280));
}

TEST(SponsorPlatte, NebenDerTafel) {
  const json tafel = {{"x", 100}, {"y", 50}, {"breite", 400}, {"hoehe", 120}, {"rand", 10}};
  const auto platte = sponsor_tafel_geometrie(tafel, 1920, SponsorTafelLogo{"logo.png", "s1", 200, 100});
  ASSERT_TRUE(platte);
  // Left edge 100 + (400 - 20) + 8 = 488, height 120 - 20 = 100. With 14 px inside each edge the
  // logo is 72 high and 144 wide, so the plate is 144 + 28 = 172 wide.
  EXPECT_EQ(*platte, (SponsorPlatte{488, 50, 172, 100, 502, 64, 144, 72}));
  // A very wide logo is held at 3.2 plate heights.
  const auto breit = sponsor_tafel_geometrie(tafel, 1920, SponsorTafelLogo{"logo.png", "s1", 1000, 100});
  ASSERT_TRUE(breit);
  EXPECT_EQ(*breit, (SponsorPlatte{488, 50, 348, 100, 502, 84, 320, 32}));
}

TEST(SponsorPlatte, KeinePlatteWoSieNichtPasst) {
  const SponsorTafelLogo logo{"logo.png", std::nullopt, 200, 100};
  const json tafel = {{"x", 100}, {"y", 50}, {"breite", 400}, {"hoehe", 120}, {"rand", 10}};
  json rechts = tafel;
  rechts["x"] = 1600;  // 1600 + 380 + 8 + 172 = 2160 > 1920
  EXPECT_FALSE(sponsor_tafel_geometrie(rechts, 1920, logo));
  rechts["x"] = 1400;  // 1400 + 380 + 8 + 172 = 1960 > 1920
  EXPECT_FALSE(sponsor_tafel_geometrie(rechts, 1920, logo));
  rechts["x"] = 1360;  // 1360 + 380 + 8 + 172 = 1920: fits exactly
  EXPECT_TRUE(sponsor_tafel_geometrie(rechts, 1920, logo));
  json leer = tafel;
  leer["rand"] = 60;  // visible height 0
  EXPECT_FALSE(sponsor_tafel_geometrie(leer, 1920, logo));
  json null_massstab = tafel;
  null_massstab["massstab"] = 0;
  EXPECT_FALSE(sponsor_tafel_geometrie(null_massstab, 1920, logo));
  EXPECT_FALSE(sponsor_tafel_geometrie(tafel, 1920, SponsorTafelLogo{"logo.png", std::nullopt, 0, 100}));
}

}  // namespace
}  // namespace fieldreel::render
