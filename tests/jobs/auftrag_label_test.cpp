// The job label of both request forms.

#include <gtest/gtest.h>

#include "jobs/auftrag_label.hpp"

namespace fieldreel::jobs {
namespace {

using nlohmann::json;

// The group name is appended only if groupId is a non-empty string other than "allgemein" and
// groupName is not empty. So "g7" with "U17" gives "Spiel – U17", while the number 7 as groupId
// counts as no group.
TEST(DateiLabel, Gruppe) {
  struct Fall {
    json anfrage;
    const char* label;
  };
  const std::vector<Fall> faelle{
      {json{{"groupId", "allgemein"}, {"groupName", "U17"}}, "Spiel"},
      {json{{"groupId", "g7"}, {"groupName", "U17"}}, "Spiel – U17"},
      {json{{"groupId", ""}, {"groupName", "U17"}}, "Spiel"},
      {json{{"groupId", "g7"}, {"groupName", ""}}, "Spiel"},
      {json{{"groupId", "g7"}}, "Spiel"},
      {json{{"groupId", 7}, {"groupName", "U17"}}, "Spiel"},
      {json::object(), "Spiel"},
  };
  for (const auto& fall : faelle) EXPECT_EQ(datei_label("Spiel.mp4", fall.anfrage), fall.label) << fall.anfrage.dump();
  // Only the last extension is cut off. The dot after the 1 belongs to the name and stays.
  EXPECT_EQ(datei_label("1. FC Köln.mp4", json::object()), "1. FC Köln");
}

// Builds the smallest request of scope "spiel": one game with the given titel.unten and no files.
// unten is passed as json so that a case can also hand in a value that is no string.
json spiel_mit_unten(const json& unten) {
  return json{{"umfang", "spiel"}, {"spiele", {{{"titel", {{"unten", unten}}}, {"dateien", json::array()}}}}};
}

TEST(SpieleLabel, Spiel) {
  struct Fall {
    json unten;
    const char* label;
  };
  // A trailing date goes only together with the "·" before it, and only if it ends the text. Day
  // and month have one or two digits, and the year is absent or has two or four. "1.2." is
  // therefore cut, while "12.10.5", "123.10.25" and a date followed by "Nachholspiel" stay.
  // Trimming also covers the ideographic space and the no-break space, and a label left empty, as
  // from " · 1.1.", becomes "Spiel".
  const std::vector<Fall> faelle{
      {"FC A – FC B · 12.10.25", "FC A – FC B"},
      {"FC A – FC B·1.2.", "FC A – FC B"},
      {"  FC A – FC B  ·  01.02.2025  ", "FC A – FC B"},
      {"FC A · FC B · 1.2.2025", "FC A · FC B"},
      {"FC A – FC B · 12.10.5", "FC A – FC B · 12.10.5"},
      {"FC A – FC B · 123.10.25", "FC A – FC B · 123.10.25"},
      {"FC A – FC B · 12.10.25 Nachholspiel", "FC A – FC B · 12.10.25 Nachholspiel"},
      {"\xE3\x80\x80 Pokal \xC2\xA0", "Pokal"},
      {"", "Spiel"},
      {" · 1.1.", "Spiel"},
      {5, "Spiel"},
  };
  for (const auto& fall : faelle) EXPECT_EQ(spiele_label(spiel_mit_unten(fall.unten)), fall.label) << fall.unten.dump();
  // An empty game list and an entry that is no object both fall back to "Spiel".
  EXPECT_EQ(spiele_label(json{{"umfang", "spiel"}, {"spiele", json::array()}}), "Spiel");
  EXPECT_EQ(spiele_label(json{{"umfang", "spiel"}, {"spiele", {"kein objekt"}}}), "Spiel");
}

TEST(SpieleLabel, Wettbewerb) {
  struct Fall {
    json anfrage;
    const char* label;
  };
  const std::vector<Fall> faelle{
      {json{{"titelOben", " Kreispokal "}, {"groupName", " U17 "}}, "Kreispokal – U17"},
      {json{{"titelOben", "Kreispokal"}}, "Kreispokal"},
      {json{{"titelOben", "  "}, {"groupName", "U17"}}, "U17"},
      {json{{"titelOben", 3}}, "Wettbewerb"},
      {json::object(), "Wettbewerb"},
  };
  // Each case is copied because the list is const and umfang is still to be added.
  for (auto fall : faelle) {
    fall.anfrage["umfang"] = "wettbewerb";
    EXPECT_EQ(spiele_label(fall.anfrage), fall.label) << fall.anfrage.dump();
  }
}

TEST(AuftragLabel, PersoenlichNurImSpielOhneSrc) {
  json anfrage = spiel_mit_unten("FC A – FC B");
  anfrage["persoenlich"] = true;
  EXPECT_EQ(auftrag_label(anfrage, ""), "Deine Highlights · FC A – FC B");
  // Only the boolean true adds the prefix, the string "true" does not.
  anfrage["persoenlich"] = "true";
  EXPECT_EQ(auftrag_label(anfrage, ""), "FC A – FC B");
  json wettbewerb{{"umfang", "wettbewerb"}, {"persoenlich", true}, {"spiele", json::array()}, {"titelOben", "T"}};
  EXPECT_EQ(auftrag_label(wettbewerb, ""), "T");
  // A request with src takes its label from the file name, even when umfang and persoenlich are
  // set as well.
  json datei{{"src", "Spiel.mp4"}, {"persoenlich", true}, {"umfang", "spiel"}, {"spiele", json::array()}};
  EXPECT_EQ(auftrag_label(datei, "Spiel.mp4"), "Spiel");
}

}  // namespace
}  // namespace fieldreel::jobs
