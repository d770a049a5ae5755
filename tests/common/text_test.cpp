/*
 * Covers the text helpers: number parsing and formatting, UTF-8 checking, counting, folding,
 * repair and tails, two ways of splitting lines, and reading files. Nearly all cases are tables of
 * input and expected output, where the invalid UTF-8 inputs fix how many bytes each helper treats
 * as one unit. The number test changes the process-wide locale and puts it back, and the file test
 * works in a temporary folder of its own.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <clocale>

namespace fieldreel {
namespace {

using namespace std::string_literals;

TEST(Text, NumbersIgnoreTheProcessLocale) {
  // Under a German LC_NUMERIC printf would write a comma; these must not.
  const char* vorher = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string it returned.
  std::string gemerkt = vorher ? vorher : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(zahl_text(5.005, 6), "5.005000");
  EXPECT_EQ(zahl_text(0.1), "0.1");
  ASSERT_TRUE(lies_double("29.97").has_value());
  EXPECT_DOUBLE_EQ(*lies_double("29.97"), 29.97);
  // The locale belongs to the whole process, so later tests would otherwise run with the German
  // number format.
  std::setlocale(LC_NUMERIC, gemerkt.c_str());
}

TEST(Text, IntegersReadWholeNumbersAndRefuseOverflow) {
  EXPECT_EQ(lies_u64("36507222016"), 36507222016ULL);
  EXPECT_EQ(lies_u64("18446744073709551615"), 18446744073709551615ULL);
  // One above the largest 64-bit value has to be refused, not wrapped to 0. The same goes for
  // lies_i64 one above INT64_MAX.
  EXPECT_FALSE(lies_u64("18446744073709551616"));
  EXPECT_FALSE(lies_u64("-1"));
  EXPECT_FALSE(lies_u64("12a"));
  EXPECT_FALSE(lies_u64(""));
  EXPECT_EQ(lies_i64("-2002"), -2002);
  EXPECT_EQ(lies_i64("9223372036854775807"), INT64_MAX);
  EXPECT_FALSE(lies_i64("9223372036854775808"));
  // The whole text must be the number: leading blanks and a plus sign are refused, just as
  // trailing letters and empty text are.
  EXPECT_FALSE(lies_i64(" 5"));
  EXPECT_FALSE(lies_i64("+5"));
  EXPECT_FALSE(lies_i64(""));
}

TEST(Text, Utf8Check) {
  EXPECT_TRUE(ist_gueltiges_utf8("Größe ß €"));
  EXPECT_FALSE(ist_gueltiges_utf8("\xff"));
  // This lead byte announces a two-byte sequence, but the text ends before the second byte.
  EXPECT_FALSE(ist_gueltiges_utf8("\xc3"));
  EXPECT_FALSE(ist_gueltiges_utf8("\xc0\xaf"));        // overlong "/"
  EXPECT_FALSE(ist_gueltiges_utf8("\xed\xa0\x80"));    // surrogate
}

}  // namespace
}  // namespace fieldreel

namespace fieldreel {
namespace {

TEST(TextUtf8, CountsCodePointsNotBytes) {
  struct Fall {
    std::string text;
    std::size_t zeichen;
  };
  // "Großeltern" has 11 bytes but 10 code points. The literal "a\xFF" "b" is split because the hex
  // escape would otherwise take the b as a further digit.
  const Fall faelle[] = {
      {"", 0},
      {"Spiel", 5},
      {"Köln", 4},
      {"Großeltern", 10},
      {"\xE2\x82\xAC", 1},          // €
      {"\xF0\x9F\x98\x80!", 2},     // emoji + !
      {"a\xFF" "b", 3},             // a stray byte counts as one
      {"\xC3", 1},                  // a cut-off sequence counts as one
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(anzahl_zeichen_utf8(fall.text), fall.zeichen) << fall.text;
  }
}

TEST(TextUtf8, CaseFoldHandlesUmlautsAndSharpS) {
  struct Fall {
    std::string a;
    std::string b;
    bool gleich;
  };
  // Folding maps one code point to one, so ß can never equal "ss". Invalid bytes are compared as
  // they are: \xFF matches itself but not \xFE, so they are not merged into one replacement
  // character. Trailing blanks count too.
  const Fall faelle[] = {
      {"ÜBER", "über", true},
      {"ÄÖÜ", "äöü", true},
      {"Straße", "STRAẞE", true},   // capital sharp s folds to ß
      {"Straße", "STRASSE", false}, // one code point per code point
      {"ŁÓDŹ", "łódź", true},
      {"ΣΟΦΙΑ", "σοφια", true},
      {"МОСКВА", "москва", true},
      {"Spiel", "Spiel ", false},
      {"a\xFF", "A\xFF", true},     // stray bytes pass through
      {"\xFF", "\xFE", false},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(gleich_ohne_gross_klein(fall.a, fall.b), fall.gleich) << fall.a << " / " << fall.b;
  }
  EXPECT_EQ(falte_gross_klein("Ärger mit Ü"), "ärger mit ü");
}

TEST(TextUtf8, SafeTextEscapesOnlyInvalidBytes) {
  EXPECT_EQ(utf8_sicher("Köln"), "Köln");
  // The invalid byte becomes four visible characters: a backslash, an x and two upper-case hex
  // digits.
  EXPECT_EQ(utf8_sicher("Spiel\xFF.mp4"), "Spiel\\xFF.mp4");
  EXPECT_EQ(utf8_sicher("\xC3"), "\\xC3");
  // \x28 is an ordinary "(" and no continuation byte, so the \xC3 before it is invalid, as are the
  // two bytes after it.
  EXPECT_TRUE(ist_gueltiges_utf8(utf8_sicher("\xC3\x28\xA0\xA1")));
}

TEST(Utf8Ersetzen, ErsetztJedeUngueltigeFolgeEinmal) {
  struct Fall {
    std::string bytes;
    std::string erwartet;
  };
  // U+FFFD, the replacement character, in UTF-8.
  const std::string E = "\xEF\xBF\xBD";
  // One replacement covers the longest start of a sequence that could still have become valid.
  // \xE2\x82 is such a start and yields one. After \xED the byte \xA0 is not allowed, so
  // \xED\xA0\x80 breaks into three single bytes and yields three. The s suffix in the last case
  // keeps the NUL, where a plain literal would end after "a".
  const std::vector<Fall> faelle = {
      {"Borussia", "Borussia"},
      {"M\xC3\xBCnchen", "M\xC3\xBCnchen"},             // valid two-byte sequence
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"M\xFCnchen", "M" + E + "nchen"},                // Latin-1 umlaut
      {"\xC3", E},                                      // cut off at the end
      {"\xE2\x82", E},                                  // one maximal part, one replacement
      {"\xE2\x82x", E + "x"},
      {"\xC0\xAF", E + E},                              // over-long form
      {"\xED\xA0\x80", E + E + E},                      // surrogate
      {"\xF4\x90\x80\x80", E + E + E + E},              // above U+10FFFF
      {"\x80\x80", E + E},
      {"\xFF", E},
      {"a\0b"s, "a\0b"s},
  };
  for (const Fall& fall : faelle) {
    EXPECT_EQ(utf8_ersetzen(fall.bytes), fall.erwartet);
  }
}

// Two splitters, two rules: files end lines with "\n", console output also with "\r".
TEST(Text, LinesOfFilesAndOfConsoleOutput) {
  using Zeilen = std::vector<std::string_view>;
  struct Fall {
    std::string_view text;
    Zeilen datei;
    Zeilen konsole;
    const char* grund;
  };
  // In "a\r\nb" the console rule ends a line at the CR and again at the LF, which leaves an empty
  // line between "a" and "b". Users of konsolen_zeilen must expect such empty entries.
  const Fall faelle[] = {
      {"", {""}, {}, "an empty file is one empty line, empty output is none"},
      {"a\nb", {"a", "b"}, {"a", "b"}, "the last line needs no end"},
      {"a\n", {"a", ""}, {"a"}, "after the last end only a file has one more line"},
      {"a\r\nb", {"a", "b"}, {"a", "", "b"}, "a file drops the CR of CRLF, the console ends a line at each"},
      {"frame=1\rframe=2\n", {"frame=1\rframe=2", ""}, {"frame=1", "frame=2"}, "a lone CR ends a status line"},
      {"\n\n", {"", "", ""}, {"", ""}, "empty lines count"},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(zeilen_von(fall.text), fall.datei) << fall.grund;
    EXPECT_EQ(konsolen_zeilen(fall.text), fall.konsole) << fall.grund;
  }
}

TEST(TextUtf8, TailsNeverStartInsideACharacter) {
  struct Fall {
    std::string_view text;
    std::size_t anzahl;
    std::string_view zeichen;
    std::string_view bytes;
    const char* grund;
  };
  // The same number is asked of both functions, once as characters and once as bytes. With 3 on
  // the five bytes of "xüä", the last three bytes start with \xBC, the second half of ü; it is
  // dropped and only ä remains, so the result may be shorter than asked.
  const Fall faelle[] = {
      {"abc", 2, "bc", "bc", "ASCII: characters are bytes"},
      {"x\xC3\xBC\xC3\xA4", 2, "\xC3\xBC\xC3\xA4", "\xC3\xA4", "two umlauts are two characters but four bytes"},
      {"x\xC3\xBC\xC3\xA4", 3, "x\xC3\xBC\xC3\xA4", "\xC3\xA4", "a cut inside a character drops its rest"},
      {"ab", 5, "ab", "ab", "a short text stays whole"},
      {"ab", 0, "", "", "nothing asked, nothing kept"},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(letzte_zeichen_utf8(fall.text, fall.anzahl), fall.zeichen) << fall.grund;
    EXPECT_EQ(letzte_bytes_utf8(fall.text, fall.anzahl), fall.bytes) << fall.grund;
  }
}

}  // namespace
}  // namespace fieldreel

namespace fieldreel {
namespace {

namespace fs = std::filesystem;

// Only a regular file is read: a FIFO would block the reading thread until some
// writer came, a folder has no content. The call returns for every case.
TEST(DateiLesen, LiestGewoehnlicheDateienGanzUndSonstNichts) {
  const fs::path ordner = fs::temp_directory_path() / ("datei_lesen_test_" + std::to_string(::getpid()));
  fs::remove_all(ordner);
  fs::create_directories(ordner / "ordner");
  // The NUL at index 7 exposes a reader that treats the content as a C string, and the final 'z'
  // exposes one that loses the end.
  std::string gross(40000, 'x');
  gross[7] = '\0';
  gross.back() = 'z';
  std::ofstream(ordner / "gross.bin", std::ios::binary) << gross;
  std::ofstream(ordner / "leer.txt", std::ios::binary).flush();
  // No process ever opens this FIFO for writing, so a plain blocking open for reading would hang
  // the test.
  ASSERT_EQ(::mkfifo((ordner / "fifo").c_str(), 0600), 0);
  struct Fall {
    const char* name;
    // The optional keeps an empty file (empty text) apart from a path that yields no content
    // (nullopt).
    std::optional<std::string> erwartet;
    const char* grund;
  };
  const Fall faelle[] = {
      {"gross.bin", gross, "larger than one read, with a NUL byte: every byte"},
      {"leer.txt", std::string(), "an empty file is an empty text, not a failure"},
      {"fehlt.txt", std::nullopt, "nothing there"},
      {"ordner", std::nullopt, "a folder has no content"},
      {"fifo", std::nullopt, "a FIFO is refused at once instead of waiting for a writer"},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(datei_lesen((ordner / fall.name).string()), fall.erwartet) << fall.grund;
  fs::remove_all(ordner);
}

}  // namespace
}  // namespace fieldreel
