/*
 * Compares sha256_hex with known digests and checks that ist_sha256_hex accepts exactly 64
 * lower-case hex digits.
 */
#include "common/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fieldreel {
namespace {

TEST(Sha256, BekannteWerte) {
  struct Fall {
    std::string bytes;
    const char* hex;
  };
  // The third input passes its length of 2 explicitly; a plain literal would end at the leading
  // NUL and hash as the empty string.
  const Fall faelle[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string("\0\xff", 2), "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
  };
  for (const Fall& fall : faelle) {
    EXPECT_EQ(sha256_hex(fall.bytes), fall.hex);
    EXPECT_TRUE(ist_sha256_hex(sha256_hex(fall.bytes)));
  }
}

TEST(Sha256, FormDesNamens) {
  struct Fall {
    std::string text;
    bool ist_hex;
    const char* grund;
  };
  const std::string gut(64, 'a');
  // Lengths 63 and 65 enclose the valid 64, and the last two cases spoil just the final character,
  // so a check that stops early is noticed.
  const Fall faelle[] = {
      {gut, true, "64 lower-case digits"},
      {std::string(63, 'a'), false, "too short"},
      {gut + "0", false, "too long"},
      {std::string(63, 'a') + "A", false, "upper case is another name"},
      {std::string(63, 'a') + "g", false, "no hex digit"},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(ist_sha256_hex(fall.text), fall.ist_hex) << fall.grund;
}

}  // namespace
}  // namespace fieldreel
