#include "common/pfad.hpp"

#include <gtest/gtest.h>

namespace fieldreel {
namespace {

// The two meanings side by side: liegt_in lets the folder count as inside
// itself and normalises first; liegt_unter wants a deeper path and takes both as given.
TEST(Pfad, InsideOrBelow) {
  struct Fall {
    std::filesystem::path pfad;
    std::filesystem::path ordner;
    bool liegt_in;
    bool liegt_unter;
    const char* grund;
  };
  const Fall faelle[] = {
      {"/a/b/c", "/a/b", true, true, "one level below"},
      {"/a/b", "/a/b", true, false, "the folder itself"},
      {"/a/b/c", "/a/b/", true, true, "a trailing separator of the folder is no component"},
      {"/a/b/../b/c", "/a/b", true, true, "inside either way"},
      {"/a/b/../c", "/a/b", false, true, "only liegt_in resolves \"..\"; liegt_unter wants real paths"},
      {"/a/bc", "/a/b", false, false, "components, not a text prefix"},
      {"/A/b/c", "/a/b", false, false, "letter case counts"},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(liegt_in(fall.pfad, fall.ordner), fall.liegt_in) << fall.grund;
    EXPECT_EQ(liegt_unter(fall.pfad, fall.ordner), fall.liegt_unter) << fall.grund;
  }
}

}  // namespace
}  // namespace fieldreel
