/*
 * Checks the renaming of a recording as a set: naming one file moves all video files of the same
 * stem, each with its own suffix and extension. The handler checks the whole plan first, then
 * moves file by file through a replaceable step function, and reports the finished pairs to an
 * optional callback. Tests swap that step to provoke failures and compare status, answer and
 * folder content afterwards. A last test covers the real step function, on whose refusal to
 * overwrite the handler relies.
 */
#include <gtest/gtest.h>

#include "bibliothek_umgebung.hpp"
#include "library/umbenennen.hpp"
#include "platform/datei.hpp"

namespace fieldreel::test {
namespace {

using VideosUmbenennen = BibliothekUmgebung;

// The unnamed namespace keeps this helper apart from the one of the same name in the highlights
// tests. Bodies with a missing key are written out by hand.
nlohmann::json koerper(const std::string& file, const std::string& neu) { return {{"file", file}, {"newName", neu}}; }

// The set is every video file of the stem: its upload versions and the same
// recording in another container.
TEST_F(VideosUmbenennen, RenamesTheRecordingWithAllItsUploadVersions) {
  lege_an(videos() / "Spiel.mp4", "original");
  lege_an(videos() / "Spiel_HD.mp4", "hd");
  lege_an(videos() / "Spiel_HD (2).mp4", "hd2");
  lege_an(videos() / "Spiel.mov", "mov");
  // Shares its first letters with "Spiel" but has another stem, so it must stay. The working file
  // below must stay as well, although it contains the name of an upload version.
  lege_an(videos() / "Spielzug.mp4");
  lege_an(videos() / "_downscaling_Spiel_HD.mp4");

  library::Umbenennungen gemeldet;
  // Blanks and ".mov" are cut off the new name and just the stem "Neu" is used. The typed
  // extension therefore does not turn the .mp4 into a .mov; each file keeps its own.
  const HandlerAntwort antwort = library::videos_umbenennen(koerper("Videos/Spiel.mp4", "  Neu.mov "), orte(), belegungen(),
                                                   [&](const library::Umbenennungen& paare) { gemeldet = paare; });
  ASSERT_EQ(antwort.status, 200) << antwort.koerper.dump();
  // JSON arrays compare in order, so the order is part of the answer. It is that of the bytes:
  // "Spiel.mov" before "Spiel.mp4", then the "_HD" names, with the blank of "_HD (2)" before the
  // dot of "_HD.mp4".
  const nlohmann::json erwartet = {{"ok", true},
                                   {"renamed",
                                    {{{"from", "Videos/Spiel.mov"}, {"to", "Videos/Neu.mov"}},
                                     {{"from", "Videos/Spiel.mp4"}, {"to", "Videos/Neu.mp4"}},
                                     {{"from", "Videos/Spiel_HD (2).mp4"}, {"to", "Videos/Neu_HD (2).mp4"}},
                                     {{"from", "Videos/Spiel_HD.mp4"}, {"to", "Videos/Neu_HD.mp4"}}}},
                                   {"canonicalFrom", "Videos/Spiel.mp4"},
                                   {"canonicalTo", "Videos/Neu.mp4"}};
  EXPECT_EQ(antwort.koerper, erwartet);
  EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"Neu.mp4", "Neu_HD.mp4", "Neu_HD (2).mp4", "Neu.mov",
                                                     "Spielzug.mp4", "_downscaling_Spiel_HD.mp4"}));
  EXPECT_EQ(lies(videos() / "Neu.mp4"), "original");
  EXPECT_EQ(lies(videos() / "Neu_HD (2).mp4"), "hd2");
  // The callback gets the same pairs in the same order, but as bare file names without the
  // "Videos/" prefix.
  EXPECT_EQ(gemeldet, (library::Umbenennungen{{"Spiel.mov", "Neu.mov"},
                                     {"Spiel.mp4", "Neu.mp4"},
                                     {"Spiel_HD (2).mp4", "Neu_HD (2).mp4"},
                                     {"Spiel_HD.mp4", "Neu_HD.mp4"}}));
}

TEST_F(VideosUmbenennen, NamingAnUploadVersionRenamesTheWholeSet) {
  lege_an(videos() / "Spiel.mp4");
  lege_an(videos() / "Spiel_hd (3).MP4");
  const HandlerAntwort antwort = library::videos_umbenennen(koerper("Spiel_hd (3).MP4", "Finale"), orte(), belegungen());
  ASSERT_EQ(antwort.status, 200) << antwort.koerper.dump();
  // The stem is found through the upload version, and what follows it is carried over letter by
  // letter: "_hd (3).MP4" is not tidied to "_HD" or ".mp4".
  EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"Finale.mp4", "Finale_hd (3).MP4"}));
}

TEST_F(VideosUmbenennen, OnlyAKnownVideoExtensionIsCutOffTheNewName) {
  lege_an(videos() / "Spiel.mp4");
  // Cutting at the last dot would leave just "1" as the new name.
  const HandlerAntwort antwort = library::videos_umbenennen(koerper("Spiel.mp4", "1. FC Köln"), orte(), belegungen());
  ASSERT_EQ(antwort.status, 200) << antwort.koerper.dump();
  EXPECT_EQ(antwort.koerper.at("canonicalTo"), "Videos/1. FC Köln.mp4");
  EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"1. FC Köln.mp4"}));
}

TEST_F(VideosUmbenennen, SameStemChangesNothing) {
  lege_an(videos() / "Spiel.mp4");
  lege_an(videos() / "Spiel_HD.mp4");
  // The request names the upload version, but both sides come down to the stem "Spiel". That is a
  // success with an empty list, not a collision of the files with themselves.
  const HandlerAntwort antwort = library::videos_umbenennen(koerper("Spiel_HD.mp4", "Spiel.mp4"), orte(), belegungen());
  EXPECT_EQ(antwort.status, 200);
  // The exact comparison also shows that the canonical names are left out when nothing was
  // renamed.
  EXPECT_EQ(antwort.koerper, (nlohmann::json{{"ok", true}, {"renamed", nlohmann::json::array()}}));
  EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"Spiel.mp4", "Spiel_HD.mp4"}));
}

TEST_F(VideosUmbenennen, RefusalsCarryTheirMessageAndLeaveTheFolderAlone) {
  lege_an(videos() / "Spiel.mp4");
  lege_an(videos() / "Spiel_HD.mp4");
  // An upload version without its recording. It is enough to block the stem "Neu" for a recording
  // that has an "_HD" version itself.
  lege_an(videos() / "Neu_HD.mp4");
  lege_an(videos() / "über.mp4");
  lege_an(videos() / "Anderes.mp4");
  struct Fall {
    nlohmann::json koerper;
    int status;
    std::string meldung;
  };
  const std::string HD = "Namen, die auf \"_HD\" oder \"_HD (Zahl)\" enden, sind den Upload-Fassungen vorbehalten.";
  // The order of the checks shows in the answers. "Nul." is refused for its final dot, not as a
  // reserved name, and "Neu_HD" for its suffix, although "Neu_HD.mp4" exists and would give a 409.
  // The no-break space after "Neu_HD" is trimmed before the suffix is tested. With 121 characters
  // the long name is one over the limit.
  const Fall faelle[] = {
      {koerper("", "Neu"), 404, "Video nicht gefunden."},
      {koerper("Videos/", "Neu"), 404, "Video nicht gefunden."},
      {{{"newName", "Neu"}}, 404, "Video nicht gefunden."},
      {koerper("Fehlt.mp4", "Neu2"), 404, "Video nicht gefunden."},
      {koerper("_downscaling_Spiel_HD.mp4", "Neu2"), 404, "Video nicht gefunden."},
      {koerper("Spiel.mp4", "   "), 400, "Neuer Name darf nicht leer sein."},
      {{{"file", "Spiel.mp4"}}, 400, "Neuer Name darf nicht leer sein."},
      {koerper("Spiel.mp4", ".mp4"), 400, "Neuer Name darf nicht leer sein."},
      {koerper("Spiel.mp4", "nul"), 400, "\"nul\" ist unter Windows ein reservierter Name."},
      {koerper("Spiel.mp4", "Nul."), 400, "Neuer Name darf nicht mit Punkt oder Leerzeichen enden."},
      {koerper("Spiel.mp4", "a:b"), 400, "Diese Zeichen sind in Dateinamen nicht erlaubt: < > : \" / \\ | ? *"},
      {koerper("Spiel.mp4", std::string(121, 'x')), 400, "Neuer Name ist zu lang (höchstens 120 Zeichen)."},
      // Spiel_HD.mp4 would become Neu_HD.mp4, which exists.
      {koerper("Spiel.mp4", "Neu"), 409, "\"Neu_HD.mp4\" existiert bereits."},
      // A stem of an upload version would turn the recording into one.
      {koerper("Spiel.mp4", "Spiel_HD"), 400, HD},
      {koerper("Anderes.mp4", "Neu_HD"), 400, HD},
      {koerper("Anderes.mp4", "Neu_hd (3).mp4"), 400, HD},
      {koerper("Anderes.mp4", "Neu_HD\u00A0"), 400, HD},
      // Equal apart from letter case (umlauts included) to another file.
      {koerper("Anderes.mp4", "Über"), 409, "\"Über.mp4\" existiert bereits."},
      {koerper("Anderes.mp4", "SPIEL"), 409, "\"SPIEL.mp4\" existiert bereits."},
  };
  // One snapshot serves all rows, because a refusal may not change the folder.
  const std::set<std::string> vorher = inhalt(videos());
  for (const auto& fall : faelle) {
    const HandlerAntwort antwort = library::videos_umbenennen(fall.koerper, orte(), belegungen());
    EXPECT_EQ(antwort.status, fall.status) << fall.koerper.dump();
    EXPECT_EQ(antwort.koerper, (nlohmann::json{{"error", fall.meldung}})) << fall.koerper.dump();
    EXPECT_EQ(inhalt(videos()), vorher) << fall.koerper.dump();
  }
}

TEST_F(VideosUmbenennen, BodyThatIsNoObjectIsInvalidJson) {
  // An array is valid JSON but has no keys to look up, so the handler must answer before it reads
  // any.
  const HandlerAntwort antwort = library::videos_umbenennen(nlohmann::json::array({1, 2}), orte(), belegungen());
  EXPECT_EQ(antwort.status, 400);
  EXPECT_EQ(antwort.koerper, (nlohmann::json{{"error", "Ungültiges JSON."}}));
}

TEST_F(VideosUmbenennen, OwnNameInOtherLetterCaseIsAllowed) {
  lege_an(videos() / "spiel.mp4", "a");
  lege_an(videos() / "spiel_HD.mp4", "b");
  // The stems differ in letter case, so this is a real rename and not the case that changes
  // nothing. Where the file system ignores case, the targets seem to exist already; the set's own
  // files must not count as taken.
  const HandlerAntwort antwort = library::videos_umbenennen(koerper("spiel.mp4", "Spiel"), orte(), belegungen());
  ASSERT_EQ(antwort.status, 200) << antwort.koerper.dump();
  EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"Spiel.mp4", "Spiel_HD.mp4"}));
  EXPECT_EQ(lies(videos() / "Spiel_HD.mp4"), "b");
}

TEST_F(VideosUmbenennen, NameTooLongForTheFileSystemWithItsEnding) {
  // 80 three-byte characters pass the rule; with "_HD (123456789).mp4" the name passes 255 bytes.
  std::string stamm;
  // This is 240 bytes in 80 characters. "Spiel.mp4" would become 244 bytes and fit, but the upload
  // version's ending adds 19 and makes 259.
  for (int i = 0; i < 80; ++i) stamm += "\xE2\x82\xAC";
  lege_an(videos() / "Spiel.mp4");
  lege_an(videos() / "Spiel_HD (123456789).mp4");
  const HandlerAntwort antwort = library::videos_umbenennen(koerper("Spiel.mp4", stamm), orte(), belegungen());
  EXPECT_EQ(antwort.status, 400);
  EXPECT_EQ(antwort.koerper.at("error"), "Neuer Name ist zu lang für das Dateisystem (zu viele Sonderzeichen).");
  // The short name was not moved either: lengths are checked for the whole set before the first
  // step.
  EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"Spiel.mp4", "Spiel_HD (123456789).mp4"}));
}

TEST_F(VideosUmbenennen, FailingStepRollsTheWholeSetBack) {
  lege_an(videos() / "Spiel.mp4", "original");
  lege_an(videos() / "Spiel_HD (2).mp4", "hd2");
  lege_an(videos() / "Spiel_HD.mp4", "hd");
  bool gemeldet = false;
  int schritte = 0;
  // The third step finds its target taken by a folder that appeared after the
  // check (another program writing into the video folder).
  const library::Umbenenner umbenenner = [&](const fs::path& alt, const fs::path& neu) {
    // The third file in order is "Spiel_HD.mp4", so its target "Neu_HD.mp4" becomes a folder. A
    // file inside keeps it from being empty, since some systems let a rename replace an empty
    // folder.
    if (++schritte == 3) {
      fs::create_directories(neu / "voll");
      lege_an(neu / "voll" / "datei");
    }
    // The other calls really move files, so there is something to roll back.
    return platform::umbenennen_ohne_ersetzen(alt, neu);
  };
  const HandlerAntwort antwort = library::videos_umbenennen(
      koerper("Spiel.mp4", "Neu"), orte(), belegungen(), [&](const library::Umbenennungen&) { gemeldet = true; }, umbenenner);
  EXPECT_EQ(antwort.status, 500);
  const std::string meldung = antwort.koerper.at("error");
  EXPECT_EQ(meldung.rfind("Umbenennen fehlgeschlagen: ", 0), 0u) << meldung;
  EXPECT_GT(meldung.size(), std::string("Umbenennen fehlgeschlagen: ").size());
  // The callback waits for the complete set; a report of two pairs would name files that are back
  // under their old names.
  EXPECT_FALSE(gemeldet);
  // The foreign folder "Neu_HD.mp4" stays, as the rollback did not create it.
  EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"Spiel.mp4", "Spiel_HD (2).mp4", "Spiel_HD.mp4", "Neu_HD.mp4"}));
  EXPECT_TRUE(fs::is_directory(videos() / "Neu_HD.mp4"));
  // Contents are compared too, because matching names alone would not show that two files had been
  // swapped on the way back.
  EXPECT_EQ(lies(videos() / "Spiel.mp4"), "original");
  EXPECT_EQ(lies(videos() / "Spiel_HD (2).mp4"), "hd2");
  EXPECT_EQ(lies(videos() / "Spiel_HD.mp4"), "hd");
  // Two steps forward, the failed one, two steps back.
  EXPECT_EQ(schritte, 5);
}

// A pasted name carries invisible ends: no-break spaces, line separators, a
// byte-order mark. They go as blanks do.
TEST_F(VideosUmbenennen, UnsichtbareRaenderDesNamensFallenWeg) {
  lege_an(videos() / "Spiel.mp4");
  // In the fourth input the mark sits before ".mp4", so trimming once is not enough: the outer
  // blank goes, then the extension, then the mark that is now at the end.
  const char* eingaben[] = {"\u00A0Neu\u00A0", "\u2028Neu\u2029", "\uFEFFNeu", "Neu\uFEFF.mp4\u3000", " \uFEFF\u00A0Neu"};
  for (const char* eingabe : eingaben) {
    SCOPED_TRACE(eingabe);
    const HandlerAntwort antwort = library::videos_umbenennen(koerper("Spiel.mp4", eingabe), orte(), belegungen());
    ASSERT_EQ(antwort.status, 200) << antwort.koerper.dump();
    EXPECT_EQ(antwort.koerper.at("canonicalTo"), "Videos/Neu.mp4");
    EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"Neu.mp4"}));
    // Puts the file back for the next input, without going through the handler.
    fs::rename(videos() / "Neu.mp4", videos() / "Spiel.mp4");
  }
}

// The answer names the reason in German; the system's English text stays in the log.
TEST_F(VideosUmbenennen, FehlschlagNenntDenGrundAufDeutsch) {
  lege_an(videos() / "Spiel.mp4");
  struct Fall {
    std::errc code;
    std::string meldung;
  };
  // Both permission codes share one text. An error without a text of its own shows its number
  // instead, here 5 for the I/O error.
  const Fall faelle[] = {
      {std::errc::operation_not_permitted, "Umbenennen fehlgeschlagen: keine Berechtigung."},
      {std::errc::permission_denied, "Umbenennen fehlgeschlagen: keine Berechtigung."},
      {std::errc::read_only_file_system, "Umbenennen fehlgeschlagen: der Datenträger ist schreibgeschützt."},
      {std::errc::no_space_on_device, "Umbenennen fehlgeschlagen: der Datenträger ist voll."},
      {std::errc::no_such_file_or_directory, "Umbenennen fehlgeschlagen: nicht gefunden."},
      {std::errc::io_error, "Umbenennen fehlgeschlagen: Systemfehler 5."},
  };
  for (const Fall& fall : faelle) {
    // Fails at the first call without touching the disk, so there is nothing to roll back.
    const library::Umbenenner scheitert = [&](const fs::path&, const fs::path&) { return std::make_error_code(fall.code); };
    // The empty braces stand for no callback; the handler has to work without one.
    const HandlerAntwort antwort = library::videos_umbenennen(koerper("Spiel.mp4", "Neu"), orte(), belegungen(), {}, scheitert);
    EXPECT_EQ(antwort.status, 500);
    EXPECT_EQ(antwort.koerper, (nlohmann::json{{"error", fall.meldung}}));
    EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"Spiel.mp4"}));
  }
}

TEST_F(VideosUmbenennen, BusyFileAnswers423) {
  lege_an(videos() / "Spiel.mp4");
  // A busy file is something the user can clear up, so it gets its own status and advice instead
  // of the 500 of the other failures.
  const library::Umbenenner besetzt = [](const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::device_or_resource_busy);
  };
  const HandlerAntwort antwort = library::videos_umbenennen(koerper("Spiel.mp4", "Neu"), orte(), belegungen(), {}, besetzt);
  EXPECT_EQ(antwort.status, 423);
  EXPECT_EQ(antwort.koerper.at("error"),
            "Die Datei wird gerade verwendet. Wiedergabe beenden (auch im 2. Fenster) und erneut versuchen.");
  EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"Spiel.mp4"}));
}

TEST_F(VideosUmbenennen, FailingQueueNotificationStillAnswersTheDoneRename) {
  lege_an(videos() / "Spiel.mp4");
  // The callback runs when the files already have their new names. Its exception must not leave
  // the handler or turn the answer into a failure, because the caller would then go on using a
  // name that no longer exists.
  const HandlerAntwort antwort = library::videos_umbenennen(koerper("Spiel.mp4", "Neu"), orte(), belegungen(), [](const library::Umbenennungen&) {
    throw std::runtime_error("Warteschlange nicht gespeichert");
  });
  EXPECT_EQ(antwort.status, 200);
  EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"Neu.mp4"}));
}

}  // namespace
}  // namespace fieldreel::test

namespace fieldreel::test {
namespace {

using Umbenennschritt = BibliothekUmgebung;

// The plain POSIX rename replaces an existing target silently, so the step has to refuse by
// itself. That also covers a file which appears after the handler's own check.
TEST_F(Umbenennschritt, NeverReplacesAnExistingFile) {
  lege_an(videos() / "a.mp4", "a");
  lege_an(videos() / "b.mp4", "b");
  EXPECT_EQ(platform::umbenennen_ohne_ersetzen(videos() / "a.mp4", videos() / "b.mp4"), std::errc::file_exists);
  EXPECT_EQ(lies(videos() / "a.mp4"), "a");
  EXPECT_EQ(lies(videos() / "b.mp4"), "b");
  // An empty error code converts to false, so false means success here.
  EXPECT_FALSE(platform::umbenennen_ohne_ersetzen(videos() / "a.mp4", videos() / "c.mp4"));
  EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"b.mp4", "c.mp4"}));
  // A missing source must be reported as an error; which one is left open.
  EXPECT_TRUE(platform::umbenennen_ohne_ersetzen(videos() / "fehlt.mp4", videos() / "d.mp4"));
}

}  // namespace
}  // namespace fieldreel::test
