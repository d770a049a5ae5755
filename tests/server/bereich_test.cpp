/*
 * Feeds pairs of Range header value and file size to bereich_lesen and checks which of three
 * results comes back: no range, an unsatisfiable one, or a first and last byte, both inclusive.
 * The table drives a single loop, which picks the check by the expected kind.
 */
#include <gtest/gtest.h>

#include "server/http/bereich.hpp"

namespace fieldreel::http {
namespace {

enum class Art { keiner, unerfuellbar, bereich };

struct BereichFall {
  const char* kopf;
  std::uint64_t groesse;
  Art art;
  // start and ende count only for Art::bereich; the other rows leave them at 0.
  std::uint64_t start;
  std::uint64_t ende;
};

TEST(Bereich, Tabelle) {
  constexpr std::uint64_t GROSS = 6ULL * 1024 * 1024 * 1024;
  // A header that cannot be read is ignored, while a readable one outside the file is
  // unsatisfiable. So 18446744073709551615, the largest 64-bit value, is unsatisfiable, but one
  // more no longer fits and counts as no range. An empty file has no byte 0, so even 0- fails.
  const BereichFall faelle[] = {
      {"bytes=0-", 10, Art::bereich, 0, 9},
      {"bytes=5-1000", 10, Art::bereich, 5, 9},
      {"bytes=0-99,200-299", 1000, Art::bereich, 0, 99},
      {"bytes=3-3", 10, Art::bereich, 3, 3},
      {"bytes=9-", 10, Art::bereich, 9, 9},
      {"bytes=-500", 1000, Art::keiner, 0, 0},
      {"items=0-5", 10, Art::keiner, 0, 0},
      {"bytes=", 10, Art::keiner, 0, 0},
      {"bytes=x-5", 10, Art::keiner, 0, 0},
      {"bytes=5", 10, Art::keiner, 0, 0},
      {"Bytes=0-5", 10, Art::keiner, 0, 0},
      {"bytes=10-", 10, Art::unerfuellbar, 0, 0},
      {"bytes=11-20", 10, Art::unerfuellbar, 0, 0},
      {"bytes=5-2", 10, Art::unerfuellbar, 0, 0},
      {"bytes=0-", 0, Art::unerfuellbar, 0, 0},
      // Beyond 4 GiB and at the 64-bit edge.
      {"bytes=5368709120-5368709129", GROSS, Art::bereich, 5368709120ULL, 5368709129ULL},
      {"bytes=5368709120-99999999999", GROSS, Art::bereich, 5368709120ULL, GROSS - 1},
      {"bytes=18446744073709551615-", GROSS, Art::unerfuellbar, 0, 0},
      {"bytes=18446744073709551616-", GROSS, Art::keiner, 0, 0},
      {"bytes=0-18446744073709551616", GROSS, Art::keiner, 0, 0},
  };
  for (const auto& fall : faelle) {
    const Bereichswahl wahl = bereich_lesen(fall.kopf, fall.groesse);
    switch (fall.art) {
      case Art::keiner: EXPECT_TRUE(std::holds_alternative<KeinBereich>(wahl)) << fall.kopf; break;
      case Art::unerfuellbar: EXPECT_TRUE(std::holds_alternative<UnerfuellbarerBereich>(wahl)) << fall.kopf; break;
      case Art::bereich: {
        // get_if gives null for another alternative, so the assertion must come before the
        // dereference.
        const auto* bereich = std::get_if<Bereich>(&wahl);
        ASSERT_NE(bereich, nullptr) << fall.kopf;
        EXPECT_EQ(*bereich, (Bereich{fall.start, fall.ende})) << fall.kopf;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace fieldreel::http
