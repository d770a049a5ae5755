#include "shell/meldung.hpp"

#include <gtest/gtest.h>

namespace fieldreel::shell {
namespace {

TEST(MeldungZeigen, KonsoleBekommtDenGanzenText) {
  testing::internal::CaptureStderr();
  meldung_zeigen("Erste Zeile.\n\nZweiter Absatz – mit Umlauten äöü.", Anzeige::konsole);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Meldung: Erste Zeile.\n\nZweiter Absatz – mit Umlauten äöü.\n");
}

}  // namespace
}  // namespace fieldreel::shell
