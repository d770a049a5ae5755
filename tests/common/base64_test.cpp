// Base64 as written for data addresses: the vectors of RFC 4648, and that
// the strict reader takes back every length of binary bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base64.hpp"

namespace fieldreel::test {
namespace {

TEST(Base64, SchreibenNachDenVektorenDesStandards) {
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\x00", 3), "//4A"},
  };
  for (const auto& [bytes, text] : faelle) EXPECT_EQ(base64_schreiben(bytes), text) << text;
}

TEST(Base64, StrengeLeseartNimmtJedeLaengeZurueck) {
  std::string bytes;
  for (int n = 0; n < 300; ++n) {
    EXPECT_EQ(base64_lesen(base64_schreiben(bytes), Base64Art::streng), bytes) << n;
    bytes += static_cast<char>((n * 37 + 11) & 0xFF);
  }
}

}  // namespace
}  // namespace fieldreel::test
