/*
 * Exercises the settings store against a real folder on disk: loading, changing through a
 * callback, saving by way of a temporary file and a rename, and removing left-over temporaries.
 * The fixture gives each test a folder of its own; a test usually puts content at pfad_, builds an
 * Einstellungen on that path and compares results with the bytes on disk. Two rules run through
 * the cases: a load that cannot use the file answers {"autoUpdate": true}, and a change that
 * cannot read the file throws and leaves it as it was. The rename can be replaced through the
 * second constructor argument, so a held target needs no second process.
 */
#include "common/einstellungen.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/text.hpp"

namespace fieldreel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class EinstellungenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes running side by side out of each
    // other's folders.
    ordner_ = fs::temp_directory_path() /
              ("einstellungen_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left; a stale file would
    // otherwise show up in fremde_dateien().
    fs::remove_all(ordner_);
    fs::create_directories(ordner_);
    pfad_ = ordner_ / "einstellungen.json";
  }
  void TearDown() override { fs::remove_all(ordner_); }

  void schreiben(const std::string& inhalt) { std::ofstream(pfad_, std::ios::binary) << inhalt; }
  // The marker tells a missing file from an empty one. It is not JSON either, so gelesen() throws
  // on a missing file instead of comparing something made up.
  std::string inhalt() const { return datei_lesen(pfad_.string()).value_or("<fehlt>"); }
  json gelesen() const { return json::parse(inhalt()); }
  // Every file in the folder other than einstellungen.json (left-over temporary files).
  std::vector<std::string> fremde_dateien() const {
    std::vector<std::string> namen;
    for (const auto& eintrag : fs::directory_iterator(ordner_)) {
      if (eintrag.path().filename() != "einstellungen.json") namen.push_back(eintrag.path().filename().string());
    }
    return namen;
  }

  // A file that exists but must not be read: loading gives the empty object and
  // a change fails with the errno and the read text, writing nothing.
  static void lesefehler_erwarten(Einstellungen& einstellungen, int fehler_nummer) {
    // The fallback is the empty object with the default for autoUpdate filled in, which is why
    // this one key appears.
    EXPECT_EQ(einstellungen.load_settings(), json({{"autoUpdate", true}}));
    try {
      // Without the ADD_FAILURE after it, a change that returned normally would pass unnoticed,
      // because the expectations stand only in the handler.
      einstellungen.einstellungen_aendern([](json& daten) { daten["x"] = 1; });
      ADD_FAILURE() << "the change must fail";
    } catch (const EinstellungenFehler& fehler) {
      EXPECT_EQ(fehler.fehler_nummer(), fehler_nummer);
      EXPECT_STREQ(fehler.what(), "Die Einstellungen können nicht gelesen werden.");
    }
  }

  fs::path ordner_;
  fs::path pfad_;
};

TEST_F(EinstellungenTest, InvalidContentLoadsEmptyAndTheNextChangeWritesAnObject) {
  // Two kinds of unusable content: text that does not parse ("{kaputt" and the empty file) and
  // valid JSON that is no object (array, string, number). Both must end in the same fallback.
  const char* inhalte[] = {"[1, 2]", "{kaputt", "", "\"text\"", "42"};
  for (const char* roh : inhalte) {
    schreiben(roh);
    Einstellungen einstellungen(pfad_);
    EXPECT_EQ(einstellungen.load_settings(), json({{"autoUpdate", true}})) << roh;
    EXPECT_EQ(inhalt(), roh) << "loading never writes";
    // The change starts from the fallback, not from the old content. "[1, 2]" therefore becomes an
    // object with autoUpdate and letzterVersuch, and nothing of the array survives.
    einstellungen.einstellungen_aendern([](json& daten) { daten["letzterVersuch"] = "2.6.1"; });
    EXPECT_EQ(gelesen(), json({{"autoUpdate", true}, {"letzterVersuch", "2.6.1"}})) << roh;
  }
}

TEST_F(EinstellungenTest, MissingFileLoadsEmptyAndIsCreatedByAChange) {
  // Even the parent folder is missing here. Loading must not create it; the first change has to
  // make the folder as well as the file.
  Einstellungen einstellungen(ordner_ / "neu" / "einstellungen.json");
  EXPECT_EQ(einstellungen.load_settings(), json({{"autoUpdate", true}}));
  EXPECT_FALSE(fs::exists(ordner_ / "neu"));
  einstellungen.einstellungen_aendern([](json& daten) { daten["autoUpdate"] = false; });
  EXPECT_EQ(json::parse(datei_lesen((ordner_ / "neu" / "einstellungen.json").string()).value()),
            json({{"autoUpdate", false}}));
}

TEST_F(EinstellungenTest, ChangeKeepsUntouchedKeysAndReturnsTheResult) {
  // The content covers what a rewrite could lose: a false that the default must not turn into
  // true, a null inside a nested object, and a key the program does not know.
  schreiben(R"({"autoUpdate": false, "serverSchalter": {"render_v2": true, "musik_aktiv": null}, "unbekannt": [1]})");
  Einstellungen einstellungen(pfad_);
  // The callback's return value comes back through einstellungen_aendern, here 7; callbacks
  // without a return value, as in the other tests, must work too.
  const int ergebnis = einstellungen.einstellungen_aendern([](json& daten) {
    daten["storeAlteInstallationGefragt"] = "2026-10-05";
    return 7;
  });
  EXPECT_EQ(ergebnis, 7);
  EXPECT_EQ(gelesen(), json::parse(R"({"autoUpdate": false, "serverSchalter": {"render_v2": true, "musik_aktiv": null},
                                       "unbekannt": [1], "storeAlteInstallationGefragt": "2026-10-05"})"));
  EXPECT_TRUE(fremde_dateien().empty());
}

TEST_F(EinstellungenTest, FormatKeepsUmlautsAndIndentsByTwo) {
  Einstellungen einstellungen(pfad_);
  einstellungen.save_settings(json({{"name", "Jürgen Größe"}}));
  EXPECT_EQ(inhalt(), "{\n  \"name\": \"Jürgen Größe\"\n}");
  EXPECT_EQ(einstellungen.load_settings()["name"], "Jürgen Größe");
}

TEST_F(EinstellungenTest, InvalidUtf8IsReplacedInsteadOfFailingTheSave) {
  Einstellungen einstellungen(pfad_);
  // The byte FF never occurs in valid UTF-8, and nlohmann's dump throws on it by default. The save
  // has to put U+FFFD (EF BF BD) in its place. The literal is split because "\xffb" would be read
  // as one longer hex escape.
  einstellungen.save_settings(json({{"kaputt", std::string("a\xff" "b")}}));
  EXPECT_EQ(gelesen()["kaputt"], "a\xEF\xBF\xBD" "b");
}

TEST_F(EinstellungenTest, CodeInsideAChangeMayUseAllOperationsAgain) {
  schreiben(R"({"a": 1})");
  Einstellungen einstellungen(pfad_);
  // The callback calls back into the same object on the same thread, so a lock held during a
  // change must admit its own thread again; a plain mutex would hang here. Step by step: the outer
  // change loads a = 1, the inner one saves innen = true, the load sees it, and then the outer
  // save replaces the file without innen.
  einstellungen.einstellungen_aendern([&einstellungen](json& daten) {
    EXPECT_EQ(einstellungen.load_settings()["a"], 1);
    einstellungen.einstellungen_aendern([](json& innen) { innen["innen"] = true; });
    EXPECT_TRUE(einstellungen.load_settings()["innen"].get<bool>());
    daten["aussen"] = true;
  });
  // The outer change saves the object it loaded before the inner one ran.
  EXPECT_EQ(gelesen(), json({{"a", 1}, {"autoUpdate", true}, {"aussen", true}}));
}

TEST_F(EinstellungenTest, ConcurrentChangesLoseNothing) {
  constexpr int FAEDEN = 4;
  constexpr int AENDERUNGEN = 25;
  // All threads share this one object, so the test covers changes within one instance, not two
  // instances on the same path.
  Einstellungen einstellungen(pfad_);
  std::vector<std::thread> faeden;
  for (int faden = 0; faden < FAEDEN; ++faden) {
    // faden is captured by value, because the loop goes on counting while the threads already run.
    faeden.emplace_back([&einstellungen, faden] {
      for (int i = 0; i < AENDERUNGEN; ++i) {
        einstellungen.einstellungen_aendern([faden](json& daten) {
          // Load, increment and save must form one step: if two threads both loaded 7, both would
          // save 8 and one count would vanish. The sum has to reach 4 * 25 = 100, and the counter
          // per thread shows whose change was lost.
          daten["zaehler"] = daten.value("zaehler", 0) + 1;
          daten["faden" + std::to_string(faden)] = daten.value("faden" + std::to_string(faden), 0) + 1;
        });
      }
    });
  }
  for (auto& faden : faeden) faden.join();
  const json daten = gelesen();
  EXPECT_EQ(daten["zaehler"], FAEDEN * AENDERUNGEN);
  for (int faden = 0; faden < FAEDEN; ++faden) EXPECT_EQ(daten["faden" + std::to_string(faden)], AENDERUNGEN);
  EXPECT_TRUE(fremde_dateien().empty());
}

TEST_F(EinstellungenTest, ExceptionFromTheChangeSavesNothing) {
  schreiben(R"({"a": 1})");
  Einstellungen einstellungen(pfad_);
  // The callback alters the object before it throws, so the altered copy has to be dropped. The
  // exception must arrive with its own type, not wrapped in EinstellungenFehler.
  EXPECT_THROW(einstellungen.einstellungen_aendern([](json& daten) {
    daten["a"] = 2;
    throw std::runtime_error("abgebrochen");
  }),
               std::runtime_error);
  // Raw text instead of parsed JSON: even a save with unchanged values would show, since it would
  // indent the object and add autoUpdate.
  EXPECT_EQ(inhalt(), R"({"a": 1})");
}

TEST_F(EinstellungenTest, UnreadableFileFailsTheChangeAndStaysAsItWas) {
  // einstellungen.json as a folder: it exists, opens, and every read fails.
  fs::create_directories(pfad_);
  // A file inside the folder proves that a failed change neither cleared the folder nor put a new
  // file in its place.
  std::ofstream(pfad_ / "darin") << "unberuehrt";
  Einstellungen einstellungen(pfad_);
  lesefehler_erwarten(einstellungen, EISDIR);
  EXPECT_TRUE(fs::is_directory(pfad_));
  EXPECT_EQ(datei_lesen((pfad_ / "darin").string()).value_or(""), "unberuehrt");
}

// Something at the settings path that must never be read: a FIFO without a
// writer would block the open for ever, a device never ends, a runaway file
// would fill memory. Each loads as the empty object at once and fails a change
// without touching what lies there.
TEST_F(EinstellungenTest, OnlyBoundedRegularFilesAreRead) {
  struct Fall {
    const char* grund;
    std::function<void(const fs::path&)> anlegen;
    int fehler_nummer;
  };
  // What is not a regular file is refused with EINVAL, what is too long with EFBIG. For the link
  // the kind of its target decides, not that of the link.
  const Fall faelle[] = {
      {"FIFO without a writer", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, EINVAL},
      {"link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, EINVAL},
      {"file above the size limit",
       [](const fs::path& p) {
         // The filler alone is exactly as long as the limit; the 7 characters before it and the 2
         // after it push the file 9 bytes over. It is still valid JSON, so only the size can be
         // the reason for refusing it.
         std::ofstream(p, std::ios::binary) << "{\"a\": \"" << std::string(EINSTELLUNGEN_HOECHSTENS_BYTES, 'x') << "\"}";
       },
       EFBIG},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    // Removes the link itself and leaves its target alone, so the device is not touched between
    // the cases.
    fs::remove(pfad_);
    fall.anlegen(pfad_);
    // symlink_status does not follow links: a link that had been replaced by a regular file would
    // be noticed.
    const auto art_vorher = fs::symlink_status(pfad_).type();
    // Only a regular file has a size worth comparing; 0 stands for "no comparison" with the FIFO
    // and the link.
    const auto groesse_vorher = fs::is_regular_file(fs::symlink_status(pfad_)) ? fs::file_size(pfad_) : 0;
    Einstellungen einstellungen(pfad_);
    lesefehler_erwarten(einstellungen, fall.fehler_nummer);
    EXPECT_EQ(fs::symlink_status(pfad_).type(), art_vorher);
    if (groesse_vorher != 0) {
      EXPECT_EQ(fs::file_size(pfad_), groesse_vorher);
    }
    EXPECT_TRUE(fremde_dateien().empty());
  }
}

// A kill during a save leaves einstellungen.json.<pid>.neu; the start-up
// removes those of ended processes and nothing else.
TEST_F(EinstellungenTest, StrayTemporariesOfEndedProcessesAreRemoved) {
  schreiben(R"({"a": 1})");
  struct Fall {
    std::string name;
    bool bleibt;
    const char* grund;
  };
  // The middle part must be a number from end to end. In "47x1" a reader that stopped at the x
  // would find process 47, take it for ended and delete the file.
  const Fall faelle[] = {
      {"einstellungen.json.4711.neu", false, "ended process"},
      {"einstellungen.json.4712.neu", true, "running process (another copy saving now)"},
      {"einstellungen.json." + std::to_string(::getpid()) + ".neu", true, "this process"},
      {"einstellungen.json.neu", true, "no process id"},
      {"einstellungen.json.47x1.neu", true, "not a number"},
      {"einstellungen.json.4711.alt", true, "another ending"},
      {"fassungen.json.4711.neu", true, "another file's temporary"},
  };
  for (const auto& fall : faelle) std::ofstream(ordner_ / fall.name) << "{}";
  Einstellungen einstellungen(pfad_);
  // The function answers whether a process is running and says yes for 4712 alone. This process's
  // own file must stay although the answer for it is no, so the own id needs a check of its own.
  // Just one file, that of 4711, is removed.
  EXPECT_EQ(einstellungen.teildateien_entfernen([](pid_t pid) { return pid == 4712; }), 1u);
  for (const auto& fall : faelle) EXPECT_EQ(fs::exists(ordner_ / fall.name), fall.bleibt) << fall.grund;
  EXPECT_EQ(inhalt(), R"({"a": 1})");
}

// Lowers the soft limit of open descriptors so that no further file can be opened.
class OhneFreieDeskriptoren {
 public:
  OhneFreieDeskriptoren() {
    ::getrlimit(RLIMIT_NOFILE, &alt_);
    // Only the soft limit changes. The hard limit stays, so the destructor can raise the soft one
    // again without special rights.
    rlimit eng = alt_;
    // The limit is one above the highest number a new descriptor may get. With 3 only 0 to 2 would
    // be allowed, and as long as these are taken every open fails with EMFILE. Descriptors already
    // open keep working.
    eng.rlim_cur = 3;
    ::setrlimit(RLIMIT_NOFILE, &eng);
  }
  ~OhneFreieDeskriptoren() { ::setrlimit(RLIMIT_NOFILE, &alt_); }

 private:
  rlimit alt_{};
};

TEST_F(EinstellungenTest, TooManyOpenFilesFailsTheChangeInsteadOfEmptyingTheFile) {
  const std::string vorher = R"({"autoUpdate": false, "letzterVersuch": "2.6.0"})";
  schreiben(vorher);
  Einstellungen einstellungen(pfad_);
  // Results are collected here and checked after the block, because reading the file back needs a
  // free descriptor, which exists only once the limit is restored.
  json geladen;
  // Stays 0 if the change does not throw, and the comparison with EMFILE then fails.
  int fehler_nummer = 0;
  std::string text;
  {
    OhneFreieDeskriptoren grenze;
    geladen = einstellungen.load_settings();
    try {
      einstellungen.einstellungen_aendern([](json& daten) { daten["x"] = 1; });
    } catch (const EinstellungenFehler& fehler) {
      fehler_nummer = fehler.fehler_nummer();
      text = fehler.what();
    }
  }
  EXPECT_EQ(geladen, json({{"autoUpdate", true}}));
  EXPECT_EQ(fehler_nummer, EMFILE);
  EXPECT_EQ(text, "Die Einstellungen können nicht gelesen werden.");
  EXPECT_EQ(inhalt(), vorher);
  EXPECT_TRUE(fremde_dateien().empty());
}

TEST_F(EinstellungenTest, HeldTargetIsRetriedAndThenReplaced) {
  schreiben(R"({"a": 1})");
  int versuche = 0;
  // Stands in for the rename and reports like it: 0 for success, otherwise an errno. At each call
  // the temporary must already exist under the name that carries this process's id.
  Einstellungen einstellungen(pfad_, [&versuche](const fs::path& von, const fs::path& nach) {
    EXPECT_EQ(von.filename().string(), "einstellungen.json." + std::to_string(::getpid()) + ".neu");
    EXPECT_TRUE(fs::exists(von));
    // Calls 1 to 3 report a held target, the fourth really renames. The save must keep its
    // temporary through the failed attempts.
    if (++versuche < 4) return EACCES;
    fs::rename(von, nach);
    return 0;
  });
  einstellungen.einstellungen_aendern([](json& daten) { daten["a"] = 2; });
  EXPECT_EQ(versuche, 4);
  EXPECT_EQ(gelesen()["a"], 2);
  EXPECT_TRUE(fremde_dateien().empty());
}

TEST_F(EinstellungenTest, TargetHeldThroughAllAttemptsIsWrittenDirectly) {
  schreiben(R"({"a": 1})");
  int versuche = 0;
  // The target never comes free and this function never renames. So the 3 found afterwards can
  // only come from a direct write to the file, made after ERSETZEN_VERSUCHE attempts.
  Einstellungen einstellungen(pfad_, [&versuche](const fs::path&, const fs::path&) {
    ++versuche;
    return EBUSY;
  });
  einstellungen.einstellungen_aendern([](json& daten) { daten["a"] = 3; });
  EXPECT_EQ(versuche, ERSETZEN_VERSUCHE);
  EXPECT_EQ(gelesen()["a"], 3);
  EXPECT_TRUE(fremde_dateien().empty());
}

TEST_F(EinstellungenTest, OtherRenameErrorsEndTheSaveAndFailTheChange) {
  schreiben(R"({"a": 1})");
  int versuche = 0;
  // EXDEV does not mean "held", so there is neither a second attempt nor a direct write: one call
  // for the change and one for the save make 2 in all. The change reports the failure by throwing,
  // save_settings does not, and both remove their temporary.
  Einstellungen einstellungen(pfad_, [&versuche](const fs::path&, const fs::path&) {
    ++versuche;
    return EXDEV;
  });
  EXPECT_THROW(einstellungen.einstellungen_aendern([](json& daten) { daten["a"] = 4; }), EinstellungenFehler);
  einstellungen.save_settings(json({{"a", 5}}));  // swallowed
  EXPECT_EQ(versuche, 2);
  EXPECT_EQ(inhalt(), R"({"a": 1})");
  EXPECT_TRUE(fremde_dateien().empty());
}

}  // namespace
}  // namespace fieldreel
