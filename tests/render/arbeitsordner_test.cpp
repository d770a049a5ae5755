#include "render/arbeitsordner.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "ffmpeg/render_fehler.hpp"
#include "ffmpeg_hilfe.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended and been reaped.
pid_t beendeter_prozess() {
  const pid_t kind = ::fork();
  if (kind == 0) ::_exit(0);
  int status = 0;
  ::waitpid(kind, &status, 0);
  return kind;
}

// Which leftovers the start-up removes: only working folders of ended
// processes, and only once they are older than the limit.
TEST(Arbeitsordner, StartRaeumtNurAlteOrdnerBeendeterProzesse) {
  const fs::path cache = testhilfe::neuer_ordner("arbeitsordner_start");
  const auto jetzt = fs::file_time_type::clock::now();
  const auto alt = jetzt - std::chrono::hours(48);
  const std::string tot = std::to_string(beendeter_prozess());
  const std::string lebt = std::to_string(::getppid());
  const std::string selbst = std::to_string(::getpid());
  struct Fall {
    std::string name;
    bool ist_ordner;
    fs::file_time_type zeit;
    bool bleibt;
    const char* grund;
  };
  const Fall faelle[] = {
      {"highlight_" + tot + "_abc", true, alt, false, "ended process, two days old"},
      {"highlight_" + tot + "_jung", true, jetzt, true, "ended process, but young: a failure's findings"},
      {"highlight_" + lebt + "_abc", true, alt, true, "process still running (another copy)"},
      {"highlight_" + selbst + "_abc", true, alt, true, "this process"},
      {"highlight_abcdefghijkl", true, alt, true, "no process id in the name"},
      {"highlight_0_abc", true, alt, true, "process id 0"},
      {"highlight_" + tot + "_datei", false, alt, true, "a file, not a working folder"},
      {"anderes_" + tot + "_abc", true, alt, true, "another prefix"},
      {"abspann_" + tot + "_abcdef", true, alt, false, "an export's card folder, ended process, two days old"},
      {"abspann_" + tot + "_jung", true, jetzt, true, "an export's card folder, but young: a failure's findings"},
      {"abspann_" + lebt + "_abcdef", true, alt, true, "an export of another copy still running"},
      {"abspann_abcdef", true, alt, true, "no process id in the name"},
  };
  for (const auto& fall : faelle) {
    const fs::path pfad = cache / fall.name;
    if (fall.ist_ordner) {
      fs::create_directories(pfad);
      std::ofstream(pfad / "teil.mp4") << "x";
    } else {
      std::ofstream(pfad) << "x";
    }
    fs::last_write_time(pfad, fall.zeit);
  }
  EXPECT_EQ(raeume_alte_arbeitsordner(cache, ARBEITSORDNER_MAX_ALTER_S, jetzt), 2u);
  for (const auto& fall : faelle) {
    EXPECT_EQ(fs::exists(cache / fall.name), fall.bleibt) << fall.grund;
  }
}

// A render's folder carries this process's id; a finished render's folder stays
// as it left it (a failure's findings), a running one's goes with the end, and
// so does one whose render ends after the end has begun.
TEST(Arbeitsordner, EndeEntferntNurOrdnerLaufenderRenders) {
  const fs::path cache = testhilfe::neuer_ordner("arbeitsordner_ende") / "Fieldreel";
  Arbeitsordner ordner_register;
  const fs::path fehlgeschlagen = ordner_register.anlegen(cache);
  const fs::path laufend = ordner_register.anlegen(cache);
  const fs::path endet_spaeter = ordner_register.anlegen(cache);
  EXPECT_EQ(fehlgeschlagen.parent_path(), cache);
  EXPECT_TRUE(fehlgeschlagen.filename().string().starts_with("highlight_" + std::to_string(::getpid()) + "_"));
  EXPECT_NE(fehlgeschlagen, laufend);
  ordner_register.freigeben(fehlgeschlagen);

  ordner_register.schliessen();
  EXPECT_TRUE(fs::is_directory(fehlgeschlagen));
  EXPECT_FALSE(fs::exists(laufend));
  EXPECT_FALSE(fs::exists(endet_spaeter));
  // The render noticed its ffmpeg being ended and wrote once more before it let go.
  fs::create_directories(endet_spaeter);
  ordner_register.freigeben(endet_spaeter);
  EXPECT_FALSE(fs::exists(endet_spaeter));
  EXPECT_THROW(ordner_register.anlegen(cache), ffmpeg::RenderFehler);
}

}  // namespace
}  // namespace fieldreel::render
