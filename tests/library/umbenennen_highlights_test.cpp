/*
 * Checks the renaming of a highlight video together with its companion notes, which carry the full
 * video name plus ".musik.json" or ".lizenz.json". Each test fills the fixture's highlights
 * folder, calls the handler with a JSON body and compares the status, the answer and the folder's
 * content. The recurring rule is all or nothing: a refused or failed rename leaves the names and
 * contents as they were.
 */
#include <gtest/gtest.h>

#include "bibliothek_umgebung.hpp"
#include "library/dateiname.hpp"
#include "library/umbenennen.hpp"

namespace fieldreel::test {
namespace {

using HighlightsUmbenennen = BibliothekUmgebung;

// Both keys are set here; the case of a missing "newName" writes its body by hand.
nlohmann::json koerper(const std::string& file, const std::string& neu) { return {{"file", file}, {"newName", neu}}; }

TEST_F(HighlightsUmbenennen, VideoAndMusicCompanionFollowAndAStaleClipNoteGoes) {
  lege_an(highlights() / "Highlights_x.mp4", "video");
  lege_an(highlights() / "Highlights_x.mp4.musik.json", "musik");
  // This note belongs to no video yet. Left in place, it would attach itself to the renamed video,
  // which has no licence note of its own.
  lege_an(highlights() / "Clip.mp4.lizenz.json", "veraltet");
  // The blanks around "Clip" are trimmed and ".mp4" is added, so the target is "Clip.mp4".
  const HandlerAntwort antwort = library::highlights_umbenennen(koerper("Highlights/Highlights_x.mp4", " Clip "), orte(), belegungen());
  ASSERT_EQ(antwort.status, 200) << antwort.koerper.dump();
  EXPECT_EQ(antwort.koerper, (nlohmann::json{{"ok", true}, {"file", "Highlights/Clip.mp4"}}));
  EXPECT_EQ(inhalt(highlights()), (std::set<std::string>{"Clip.mp4", "Clip.mp4.musik.json"}));
  EXPECT_EQ(lies(highlights() / "Clip.mp4"), "video");
  EXPECT_EQ(lies(highlights() / "Clip.mp4.musik.json"), "musik");
}

TEST_F(HighlightsUmbenennen, ExtensionIsAddedOnlyWhenMissing) {
  lege_an(highlights() / "a.mp4");
  lege_an(highlights() / "b.mp4");
  // The typed ".MP4" counts as an extension and keeps its letter case. The file may be given
  // without the "Highlights/" prefix, but the answer carries it.
  EXPECT_EQ(library::highlights_umbenennen(koerper("a.mp4", "Tor.MP4"), orte(), belegungen()).koerper.at("file"), "Highlights/Tor.MP4");
  // The dot in "1. FC Köln" starts no video extension, so ".mp4" is appended.
  EXPECT_EQ(library::highlights_umbenennen(koerper("b.mp4", "1. FC Köln"), orte(), belegungen()).koerper.at("file"),
            "Highlights/1. FC Köln.mp4");
}

TEST_F(HighlightsUmbenennen, RefusalsCarryTheirMessageAndLeaveTheFolderAlone) {
  lege_an(highlights() / "Clip.mp4");
  lege_an(highlights() / "Tor.mp4");
  lege_an(highlights() / "Ärger.mp4");
  struct Fall {
    nlohmann::json koerper;
    int status;
    std::string meldung;
  };
  // A 404 repeats the path as it was sent, even an empty one. A missing "newName" is treated like
  // a blank one. "ärger" collides with "Ärger.mp4", so the comparison folds umlauts as well as
  // plain letters, and the message quotes the new name in the typed case.
  const Fall faelle[] = {
      {koerper("Highlights/Fehlt.mp4", "Neu"), 404, "Highlight-Video nicht gefunden: Highlights/Fehlt.mp4"},
      {koerper("", "Neu"), 404, "Highlight-Video nicht gefunden: "},
      {koerper("../Highlights", "Neu"), 404, "Highlight-Video nicht gefunden: ../Highlights"},
      {koerper("Clip.mp4", "  "), 400, "Neuer Name darf nicht leer sein."},
      {{{"file", "Clip.mp4"}}, 400, "Neuer Name darf nicht leer sein."},
      {koerper("Clip.mp4", "_rendering_x"), 400, "Namen, die mit \"_rendering_\" beginnen, sind reserviert."},
      {koerper("Clip.mp4", "Tor"), 409, "\"Tor.mp4\" existiert bereits."},
      {koerper("Clip.mp4", "ärger"), 409, "\"ärger.mp4\" existiert bereits."},
      // A control character would put a line of its own into the export's concat list.
      {koerper("Clip.mp4", "Tor\nfile 'x.mp4'"), 400, library::NAME_VERBOTENE_ZEICHEN},
      {koerper("Clip.mp4", "Tor\tTor"), 400, library::NAME_VERBOTENE_ZEICHEN},
      {koerper("Clip.mp4", "Tor\x7f"), 400, library::NAME_VERBOTENE_ZEICHEN},
      {koerper("Clip.mp4", "T\x1for"), 400, library::NAME_VERBOTENE_ZEICHEN},
  };
  // Taken once for all rows, because each refusal must leave the folder unchanged for the next.
  const std::set<std::string> vorher = inhalt(highlights());
  for (const auto& fall : faelle) {
    const HandlerAntwort antwort = library::highlights_umbenennen(fall.koerper, orte(), belegungen());
    EXPECT_EQ(antwort.status, fall.status) << fall.koerper.dump();
    EXPECT_EQ(antwort.koerper, (nlohmann::json{{"error", fall.meldung}})) << fall.koerper.dump();
    EXPECT_EQ(inhalt(highlights()), vorher) << fall.koerper.dump();
  }
}

TEST_F(HighlightsUmbenennen, OwnNameInOtherLetterCaseIsAllowed) {
  lege_an(highlights() / "clip.mp4");
  // Where the file system ignores letter case, this note already answers to the new name. It has
  // to move along and must not be cleared away as stale.
  lege_an(highlights() / "clip.mp4.lizenz.json");
  const HandlerAntwort antwort = library::highlights_umbenennen(koerper("clip.mp4", "Clip"), orte(), belegungen());
  ASSERT_EQ(antwort.status, 200) << antwort.koerper.dump();
  EXPECT_EQ(inhalt(highlights()), (std::set<std::string>{"Clip.mp4", "Clip.mp4.lizenz.json"}));
}

TEST_F(HighlightsUmbenennen, FailingCompanionMoveRollsEverythingBack) {
  lege_an(highlights() / "Highlights_x.mp4", "video");
  lege_an(highlights() / "Highlights_x.mp4.musik.json", "musik");
  lege_an(highlights() / "Highlights_x.mp4.lizenz.json", "lizenz");
  // The clip note cannot move: its new name is a folder that is not empty.
  fs::create_directories(highlights() / "Clip.mp4.lizenz.json" / "voll");
  const HandlerAntwort antwort = library::highlights_umbenennen(koerper("Highlights_x.mp4", "Clip"), orte(), belegungen());
  EXPECT_EQ(antwort.status, 500);
  // Only the start of the message is fixed here; the reason after it is left open.
  EXPECT_EQ(antwort.koerper.at("error").get<std::string>().rfind("Umbenennen fehlgeschlagen: ", 0), 0u);
  // The blocking folder stays: the rollback takes back the handler's own steps and nothing else.
  EXPECT_EQ(inhalt(highlights()), (std::set<std::string>{"Highlights_x.mp4", "Highlights_x.mp4.musik.json",
                                                         "Highlights_x.mp4.lizenz.json", "Clip.mp4.lizenz.json"}));
  EXPECT_EQ(lies(highlights() / "Highlights_x.mp4"), "video");
  EXPECT_EQ(lies(highlights() / "Highlights_x.mp4.musik.json"), "musik");
  EXPECT_EQ(lies(highlights() / "Highlights_x.mp4.lizenz.json"), "lizenz");
}

}  // namespace
}  // namespace fieldreel::test
