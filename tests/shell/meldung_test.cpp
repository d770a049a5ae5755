/*
 * Checks the wording a user gets: what the console variant writes to stderr, and how an exception
 * from server start-up becomes a German sentence.
 */
#include "shell/meldung.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace fieldreel::shell {
namespace {

TEST(MeldungZeigen, KonsoleBekommtDenGanzenText) {
  testing::internal::CaptureStderr();
  // The console form adds the prefix and one final newline; the blank line and the non-ASCII
  // characters must pass through unchanged.
  meldung_zeigen("Erste Zeile.\n\nZweiter Absatz – mit Umlauten äöü.", Anzeige::konsole);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Meldung: Erste Zeile.\n\nZweiter Absatz – mit Umlauten äöü.\n");
}

// The message a person reads when the server cannot be created: German, with
// the system's reason and the path concerned, never a C++ type name.
TEST(MeldungZeigen, ServerFehlerNenntDenGrundStattDesTyps) {
  // Holding the exception by pointer keeps its dynamic type, which storing a std::exception by
  // value would slice off.
  struct Fall {
    const char* grund;
    std::shared_ptr<std::exception> fehler;
    std::string erster_absatz;
  };
  const std::error_code verweigert(EACCES, std::generic_category());
  // A filesystem_error is also a system_error, and that is a runtime_error. Type checks that tried
  // a base first would lose the path in the first case or the error number in the second.
  const Fall faelle[] = {
      {"folder that cannot be created",
       std::make_shared<std::filesystem::filesystem_error>("create_directories", "/daten/Fieldreel", verweigert),
       "Fieldreel konnte nicht starten: Auf „/daten/Fieldreel“ kann nicht zugegriffen werden (keine Berechtigung)."},
      {"bind refused", std::make_shared<std::system_error>(std::error_code(EADDRINUSE, std::generic_category()), "bind"),
       "Fieldreel konnte nicht starten: Das System meldet: Systemfehler " + std::to_string(EADDRINUSE) + "."},
      {"own failure with a German text", std::make_shared<std::runtime_error>("Der Videos-Ordner fehlt"),
       "Fieldreel konnte nicht starten: Der Videos-Ordner fehlt."},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    const std::string text = server_fehler_text(*fall.fehler);
    EXPECT_EQ(text, fall.erster_absatz + "\n\nLäuft Fieldreel vielleicht schon? Sonst bitte den Rechner neu starten.");
    EXPECT_EQ(text.find("std::"), std::string::npos);
  }
}

}  // namespace
}  // namespace fieldreel::shell
