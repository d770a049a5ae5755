// Finding system fonts through fontconfig, against the fonts of fonts-dejavu-core.

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "platform/schriften.hpp"

namespace fieldreel::platform {
namespace {

// One look-up and whether it must find a file.
struct SuchFall {
  std::string_view warum, muster, familie;
  bool ist_gefunden = false;
};

TEST(Systemschrift, FamilieMussPassenAusserWennKeineVerlangtIst) {
  const SuchFall faelle[] = {
      {"die verlangte Familie", "DejaVu Sans:bold:condensed", "DejaVu Sans", true},
      {"Gross- und Kleinschreibung zählt nicht", "DejaVu Sans:bold", "dejavu sans", true},
      {"ein Ersatz anderer Familie zählt nicht", "Keine Solche Schrift", "Keine Solche Schrift", false},
      {"ohne Familie nimmt die Schrift, die fontconfig wählt, wie ffmpeg", "Sans", "", true},
  };
  for (const SuchFall& fall : faelle) {
    SCOPED_TRACE(fall.warum);
    const auto datei = systemschrift_finden(fall.muster, fall.familie);
    ASSERT_EQ(datei.has_value(), fall.ist_gefunden);
    if (datei) {
      EXPECT_TRUE(std::filesystem::is_regular_file(*datei)) << *datei;
    }
  }
}

}  // namespace
}  // namespace fieldreel::platform
