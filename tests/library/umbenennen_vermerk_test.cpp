/*
 * Checks what the start-up does with notes left behind by a rename that was cut off. A note lists
 * steps from an old name ("alt") to a new one ("neu") and lies in the folder it speaks of. Each
 * test sets up the half-done state by hand, runs the clean-up once and compares what the folders
 * hold afterwards.
 */
#include "library/umbenennen_vermerk.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bibliothek_umgebung.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;
using Vermerk = BibliothekUmgebung;

// Builds a whole, valid note around the given steps, so a case can spoil one thing at a time.
// dump() escapes control characters, which lets even a name with a NUL form valid JSON.
std::string vermerk(const json& schritte) {
  return json{{"format", "fieldreel-umbenennen"}, {"version", 1}, {"schritte", schritte}}.dump();
}

// What the start-up does with the notes it finds: only whole notes of the
// format undo steps, only inside the folder; every note goes.
TEST_F(Vermerk, StartUpUndoesOnlyDoneStepsOfWholeNotesInsideTheFolder) {
  // "vorher" and "nachher" are the video folder before and after; the note itself is in neither
  // set.
  struct Fall {
    const char* grund;
    std::string name;
    std::string inhalt;
    std::set<std::string> vorher;
    std::set<std::string> nachher;
  };
  const std::string name = ".fieldreel-umbenennen-7-1.json";
  const json spiel_nach_neu =
      json::array({{{"alt", "Spiel.mp4"}, {"neu", "Neu.mp4"}}, {{"alt", "Spiel_HD.mp4"}, {"neu", "Neu_HD.mp4"}}});
  // A step is undone when its new name exists and its old one is free. In the first row "Neu.mp4"
  // goes back to "Spiel.mp4", while "Neu_HD.mp4" is missing and its step is skipped. The NUL row
  // gives the length 11, since the string would otherwise end after "Spiel.mp4". A boolean true
  // converts to 1, so the version's type matters too. In the last row the leading blanks are legal
  // JSON, which leaves the size as the reason to refuse.
  const Fall faelle[] = {
      {"cut off after the first step: it is undone, the second was never done",
       name,
       vermerk(spiel_nach_neu),
       {"Neu.mp4", "Spiel_HD.mp4"},
       {"Spiel.mp4", "Spiel_HD.mp4"}},
      {"cut off before the first step: nothing to undo",
       name,
       vermerk(spiel_nach_neu),
       {"Spiel.mp4", "Spiel_HD.mp4"},
       {"Spiel.mp4", "Spiel_HD.mp4"}},
      {"both names taken: the new one is another file, never replaced",
       name,
       vermerk(spiel_nach_neu),
       {"Spiel.mp4", "Neu.mp4"},
       {"Spiel.mp4", "Neu.mp4"}},
      {"a part file was never in force", name + ".teil", vermerk(spiel_nach_neu), {"Neu.mp4"}, {"Neu.mp4"}},
      {"an old name outside the folder is ignored",
       name,
       vermerk(json::array({{{"alt", "../Raus.mp4"}, {"neu", "Neu.mp4"}}})),
       {"Neu.mp4"},
       {"Neu.mp4"}},
      {"a new name outside the folder is ignored",
       name,
       vermerk(json::array({{{"alt", "Weg.mp4"}, {"neu", "../Highlights/Clip.mp4"}}})),
       {},
       {}},
      {"a name with a NUL is ignored",
       name,
       vermerk(json::array({{{"alt", std::string("Spiel.mp4\0x", 11)}, {"neu", "Neu.mp4"}}})),
       {"Neu.mp4"},
       {"Neu.mp4"}},
      {"broken JSON", name, "{\"format\": \"fieldreel-umbenennen\", ", {"Neu.mp4"}, {"Neu.mp4"}},
      {"another format",
       name,
       json{{"format", "fieldreel-musik-sidecar"}, {"version", 1}, {"schritte", spiel_nach_neu}}.dump(),
       {"Neu.mp4"},
       {"Neu.mp4"}},
      {"a version that is a boolean",
       name,
       json{{"format", "fieldreel-umbenennen"}, {"version", true}, {"schritte", spiel_nach_neu}}.dump(),
       {"Neu.mp4"},
       {"Neu.mp4"}},
      {"steps that are no list",
       name,
       json{{"format", "fieldreel-umbenennen"}, {"version", 1}, {"schritte", "Neu.mp4"}}.dump(),
       {"Neu.mp4"},
       {"Neu.mp4"}},
      {"a note larger than any plan",
       name,
       std::string(library::VERMERK_MAX_BYTES + 1, ' ') + vermerk(spiel_nach_neu),
       {"Neu.mp4"},
       {"Neu.mp4"}},
  };
  for (const Fall& fall : faelle) {
    // Each row starts from empty folders, since the row before leaves its files behind.
    fs::remove_all(videos());
    fs::remove_all(highlights());
    fs::create_directories(videos());
    fs::create_directories(highlights());
    // The row with "../Highlights/Clip.mp4" points at this file; it must stay where it is.
    lege_an(highlights() / "Clip.mp4", "clip");
    for (const std::string& datei : fall.vorher) lege_an(videos() / datei, datei);
    lege_an(videos() / fall.name, fall.inhalt);

    // The result is 1 in each row, even where no step is undone: it counts notes, not steps.
    EXPECT_EQ(library::unterbrochene_umbenennungen_zuruecknehmen(orte()), 1u) << fall.grund;
    // The note's name is missing from the expected set, so this also proves its removal.
    EXPECT_EQ(inhalt(videos()), fall.nachher) << fall.grund;
    EXPECT_EQ(inhalt(highlights()), (std::set<std::string>{"Clip.mp4"})) << fall.grund;
    EXPECT_FALSE(fs::exists(videos().parent_path() / "Raus.mp4")) << fall.grund;
  }
}

// The undone step brings back the very file, not just its name.
TEST_F(Vermerk, UndoneStepKeepsTheContent) {
  fs::create_directories(highlights());
  lege_an(highlights() / "Neu.mp4", "video");
  lege_an(highlights() / "Clip.mp4.musik.json", "musik");
  // The state is that of a cut between the two steps: the video already has its new name, its
  // music note still the old one. Only the first step has anything to take back.
  lege_an(highlights() / ".fieldreel-umbenennen-7-2.json",
          vermerk(json::array({{{"alt", "Clip.mp4"}, {"neu", "Neu.mp4"}},
                               {{"alt", "Clip.mp4.musik.json"}, {"neu", "Neu.mp4.musik.json"}}})));
  library::unterbrochene_umbenennungen_zuruecknehmen(orte());
  EXPECT_EQ(inhalt(highlights()), (std::set<std::string>{"Clip.mp4", "Clip.mp4.musik.json"}));
  EXPECT_EQ(lies(highlights() / "Clip.mp4"), "video");
  EXPECT_EQ(lies(highlights() / "Clip.mp4.musik.json"), "musik");
}

}  // namespace
}  // namespace fieldreel::test
