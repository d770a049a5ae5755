// The sponsor choice: card lengths per frame rate, the logo check as a table
// of hostile files, the cleaning of names, the ids and the clip note's list.

#include <gtest/gtest.h>

#include <fstream>

#include "ffmpeg_hilfe.hpp"
#include "sponsor_uuids.hpp"
#include "render/sponsor_auswahl.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using szenen::Bruch;


// The head of a PNG announcing w × h (the check reads no further), padded to `bytes`.
std::string png_kopf(std::uint32_t w, std::uint32_t h, std::size_t bytes = 64) {
  std::string kopf("\x89PNG\r\n\x1A\n", 8);
  // The explicit length of 8 is needed: the text begins with NUL bytes, and without a count the
  // string would end up empty.
  kopf += std::string("\0\0\0\x0DIHDR", 8);
  // PNG stores its numbers with the highest byte first, so 200 is written as 00 00 00 C8.
  for (std::uint32_t wert : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) kopf += static_cast<char>((wert >> shift) & 0xFF);
  // Signature, chunk head and both sizes make 24 bytes; a smaller `bytes` never cuts into them.
  kopf.resize(std::max(bytes, kopf.size()), '\0');
  return kopf;
}

// Binary mode keeps the line feeds in the PNG signature as they are on every platform. The stream
// is a temporary, so the file is closed by the end of the statement and complete when the check
// reads it.
void schreiben(const fs::path& pfad, const std::string& inhalt) {
  fs::create_directories(pfad.parent_path());
  std::ofstream(pfad, std::ios::binary) << inhalt;
}

// The opening card lasts 2.5 s and the closing card 3 s, rounded half up to whole frames. At 1/10
// fps these are 0.25 and 0.3 frames, which would round to 0 without the lower limit of one.
TEST(SponsorKarten, BilderJeBildrate) {
  struct Fall {
    Bruch fps;
    std::int64_t vorspann, abspann;
  };
  const Fall faelle[] = {
      {Bruch(25), 63, 75},          // 62.5 + 0.5 rounds up, not to the even 62
      {Bruch(30000, 1001), 75, 90},  // floor(74.925 + 0.5), floor(89.91 + 0.5)
      {Bruch(50), 125, 150},
      {Bruch(1, 10), 1, 1},          // never less than one frame
  };
  for (const Fall& f : faelle) {
    const SponsorKartenBilder bilder = sponsor_karten_bilder(f.fps);
    EXPECT_EQ(bilder.vorspann, f.vorspann) << f.fps.als_double();
    EXPECT_EQ(bilder.abspann, f.abspann) << f.fps.als_double();
  }
}

// Each refused file breaks one rule and keeps the others as far as possible, so a failing row
// points at the check that changed. The sizes lie right at the limit of 1 MiB, while for the width
// 4096 px still passes and 5000 px does not.
TEST(SponsorLogo, NurGueltigeLogosAusDemGenanntenOrdner) {
  const fs::path basis = testhilfe::neuer_ordner("sponsor_logo");
  const fs::path ordner = basis / "Sponsoren";
  const fs::path anderer = basis / "woanders" / "Sponsoren";
  schreiben(ordner / (std::string(testhilfe::SPONSOR_UUID_A) + ".png"), png_kopf(200, 100));
  schreiben(ordner / "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.PNG", png_kopf(4096, 1));
  schreiben(ordner / (std::string(testhilfe::SPONSOR_UUID_B) + ".png"), png_kopf(5000, 100));
  // The name is a proper UUID with the right extension, so only the content can give this file
  // away.
  schreiben(ordner / (std::string(testhilfe::SPONSOR_UUID_C) + ".png"), std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, 'x'));
  schreiben(ordner / "logo.png", png_kopf(200, 100));
  schreiben(anderer / (std::string(testhilfe::SPONSOR_UUID_A) + ".png"), png_kopf(200, 100));
  schreiben(ordner / "unter" / (std::string(testhilfe::SPONSOR_UUID_A) + ".png"), png_kopf(200, 100));
  const std::string gross_name = "3d4e5f6a-7b8c-4d9e-8f0a-2b3c4d5e6f70";
  // 1048577 bytes are 1024 * 1024 + 1, the smallest size that is refused.
  schreiben(ordner / (gross_name + ".png"), png_kopf(200, 100, 1048577));
  const std::string gerade_gross = "4e5f6a7b-8c9d-4e0f-8a1b-3c4d5e6f7081";
  schreiben(ordner / (gerade_gross + ".png"), png_kopf(200, 100, 1048576));
  schreiben(ordner / "5f6a7b8c-9d0e-4f1a-8b2c-4d5e6f708192.png", png_kopf(0, 100));

  struct Fall {
    const char* grund;
    json pfad;
    // The id expected from the file name, in lower case; absent when the path must be refused.
    std::optional<std::string> id;
  };
  // The check takes the path as a JSON value, as it stands in a request, which is why the table
  // can also hold a number and null.
  const auto p = [&](const fs::path& pfad) { return json(pfad.string()); };
  // The path that leaves the folder and returns climbs from woanders/Sponsoren up two levels to
  // the base folder and down into Sponsoren. It is accepted because the place it leads to counts,
  // not its spelling.
  const Fall faelle[] = {
      {"a PNG of 200 x 100 with a UUID name", p(ordner / (std::string(testhilfe::SPONSOR_UUID_A) + ".png")), testhilfe::SPONSOR_UUID_A},
      {"upper-case name and extension, 4096 px wide", p(ordner / "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.PNG"), testhilfe::SPONSOR_UUID_A},
      {"exactly 1 MiB", p(ordner / (gerade_gross + ".png")), gerade_gross},
      {"5000 px wide", p(ordner / (std::string(testhilfe::SPONSOR_UUID_B) + ".png")), std::nullopt},
      {"a JPEG under a .png name", p(ordner / (std::string(testhilfe::SPONSOR_UUID_C) + ".png")), std::nullopt},
      {"a name that is no UUID", p(ordner / "logo.png"), std::nullopt},
      {"another folder that is also called Sponsoren", p(anderer / (std::string(testhilfe::SPONSOR_UUID_A) + ".png")), std::nullopt},
      {"a folder below the sponsor folder", p(ordner / "unter" / (std::string(testhilfe::SPONSOR_UUID_A) + ".png")), std::nullopt},
      {"one byte over 1 MiB", p(ordner / (gross_name + ".png")), std::nullopt},
      {"a width of 0", p(ordner / "5f6a7b8c-9d0e-4f1a-8b2c-4d5e6f708192.png"), std::nullopt},
      {"a missing file", p(ordner / (std::string(testhilfe::SPONSOR_UUID_C) + "0.png")), std::nullopt},
      {"a path out of the folder and back", p(anderer / ".." / ".." / "Sponsoren" / (std::string(testhilfe::SPONSOR_UUID_A) + ".png")),
       testhilfe::SPONSOR_UUID_A},
      {"an empty text", json(""), std::nullopt},
      {"a number", json(7), std::nullopt},
      {"null", json(nullptr), std::nullopt},
  };
  for (const Fall& f : faelle) {
    const auto logo = sponsor_logo(f.pfad, ordner);
    // This must be an ASSERT: it ends the test before the lines below could read an id that the
    // row does not have.
    ASSERT_EQ(logo.has_value(), f.id.has_value()) << f.grund;
    if (logo) {
      EXPECT_EQ(logo->id, *f.id) << f.grund;
    }
  }
  const auto logo = sponsor_logo(p(ordner / (std::string(testhilfe::SPONSOR_UUID_A) + ".png")), ordner);
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->breite_px, 200);
  EXPECT_EQ(logo->hoehe_px, 100);
  EXPECT_FALSE(sponsor_logo(p(ordner / (std::string(testhilfe::SPONSOR_UUID_A) + ".png")), anderer))
      << "only the named folder counts, whatever it is called";
  // Without a sponsor folder no logo is accepted, not even one that passes every other check.
  EXPECT_FALSE(sponsor_logo(p(ordner / (std::string(testhilfe::SPONSOR_UUID_A) + ".png")), fs::path()));
}

// First one choice with all three places filled, to see how texts are cleaned and where each id
// comes from, then a table of which places survive which input.
TEST(SponsorAuswahl, TexteIdsUndPlaetze) {
  const fs::path ordner = testhilfe::neuer_ordner("sponsor_auswahl") / "Sponsoren";
  const fs::path logo = ordner / (std::string(testhilfe::SPONSOR_UUID_A) + ".png");
  schreiben(logo, png_kopf(300, 120));

  // The opening card's own id differs from its logo's, so the result shows which of the two wins.
  // The closing card has an unusable id and a name of 70 characters, and the board points to a
  // file that was never written.
  const auto auswahl = sponsor_auswahl(
      json{{"vorspann",
            {{"id", "1B2C3D4E-5F6A-4B7C-8D9E-0F1A2B3C4D5E"},
             {"name", "  Bäckerei\n\t  Müller \u2028 "},
             {"textzeile", "Frisch\u0007 aus dem Ofen"},
             {"logo", logo.string()}}},
           {"abspann", {{"id", "kein-uuid"}, {"name", std::string(70, 'x')}, {"logo", logo.string()}}},
           {"tafel", {{"logo", (ordner / "fehlt.png").string()}}}},
      ordner);
  ASSERT_TRUE(auswahl);
  ASSERT_TRUE(auswahl->vorspann);
  // Runs of blanks, tabs and line breaks shrink to one space and the ends are trimmed, the line
  // separator U+2028 included.
  EXPECT_EQ(auswahl->vorspann->name, "Bäckerei Müller");
  // The control character vanishes without leaving a space of its own, so the one blank after it
  // remains.
  EXPECT_EQ(auswahl->vorspann->textzeile, "Frisch aus dem Ofen");
  EXPECT_EQ(auswahl->vorspann->id, testhilfe::SPONSOR_UUID_B) << "the place's UUID, written in lower case";
  ASSERT_TRUE(auswahl->vorspann->logo);
  EXPECT_EQ(auswahl->vorspann->logo->breite_px, 300);
  ASSERT_TRUE(auswahl->abspann);
  // Names are cut to 60 characters rather than refused.
  EXPECT_EQ(auswahl->abspann->name, std::string(60, 'x'));
  EXPECT_EQ(auswahl->abspann->id, testhilfe::SPONSOR_UUID_A) << "no UUID of its own: the logo's";
  EXPECT_FALSE(auswahl->tafel) << "the board needs a valid logo";

  struct Fall {
    const char* grund;
    // A row needs the outer pair of braces even for a single place: nlohmann::json turns a list
    // into an object only when each element is a pair that starts with a string.
    json sponsor;
    bool vorspann, abspann, tafel;
  };
  // The cards depend on a usable name and the board on a valid logo. One place dropping out leaves
  // the others alone, as the first row shows.
  const Fall faelle[] = {
      {"a blank name drops its card", {{"vorspann", {{"name", " \t "}}}, {"abspann", {{"name", "Verein"}}}}, false, true,
       false},
      {"only control characters", {{"vorspann", {{"name", "\u0001\u0002"}}}}, false, false, false},
      {"a name that is no text", {{"abspann", {{"name", 5}}}}, false, false, false},
      {"no name at all", {{"vorspann", {{"logo", logo.string()}}}}, false, false, false},
      {"a bad logo keeps the card", {{"vorspann", {{"name", "A"}, {"logo", "/nirgends/x.png"}}}}, true, false, false},
      {"the board with a logo", {{"tafel", {{"logo", logo.string()}}}}, false, false, true},
      {"not an object", json::array({1}), false, false, false},
  };
  for (const Fall& f : faelle) {
    const auto a = sponsor_auswahl(f.sponsor, ordner);
    // When no place is left the result is absent altogether, not a choice with three empty places,
    // so callers need to test only one thing.
    EXPECT_EQ(a.has_value(), f.vorspann || f.abspann || f.tafel) << f.grund;
    // An absent choice has been checked by now, and reading its places would be undefined.
    if (!a) continue;
    EXPECT_EQ(a->vorspann.has_value(), f.vorspann) << f.grund;
    EXPECT_EQ(a->abspann.has_value(), f.abspann) << f.grund;
    EXPECT_EQ(a->tafel.has_value(), f.tafel) << f.grund;
  }
  const auto ohne_logo = sponsor_auswahl(json{{"vorspann", {{"name", "A"}}}}, ordner);
  ASSERT_TRUE(ohne_logo && ohne_logo->vorspann);
  EXPECT_FALSE(ohne_logo->vorspann->id) << "neither a UUID nor a logo: no id";
}

// The ids follow the order opening card, closing card, board, and a sponsor shown in several
// places is listed once. Here both cards carry the same id, so three places give two entries.
TEST(SponsorIds, ReihenfolgeEinmalUndNurGezeigtes) {
  SponsorAuswahl auswahl;
  auswahl.vorspann = SponsorVorspann{testhilfe::SPONSOR_UUID_A, "A", std::nullopt, std::nullopt};
  auswahl.abspann = SponsorAbspann{testhilfe::SPONSOR_UUID_A, "A", std::nullopt};
  auswahl.tafel = SponsorTafel{testhilfe::SPONSOR_UUID_B, SponsorLogo{}};
  using V = std::vector<std::string>;
  // The parentheses around the expected list are needed because the macro would otherwise take the
  // comma between the braces as the start of another argument.
  EXPECT_EQ(sponsor_ids(auswahl, KartenImVideo::ja, TafelGezeigt::ja), (V{testhilfe::SPONSOR_UUID_A, testhilfe::SPONSOR_UUID_B}));
  // Without cards in the video both card ids drop out together, whatever the choice holds.
  EXPECT_EQ(sponsor_ids(auswahl, KartenImVideo::nein, TafelGezeigt::ja), (V{testhilfe::SPONSOR_UUID_B}));
  EXPECT_EQ(sponsor_ids(auswahl, KartenImVideo::ja, TafelGezeigt::nein), (V{testhilfe::SPONSOR_UUID_A}));
  // A place without an id is passed over and leaves no empty entry; the closing card's id then
  // comes first.
  auswahl.vorspann->id.reset();
  auswahl.abspann->id = testhilfe::SPONSOR_UUID_C;
  EXPECT_EQ(sponsor_ids(auswahl, KartenImVideo::ja, TafelGezeigt::ja), (V{testhilfe::SPONSOR_UUID_C, testhilfe::SPONSOR_UUID_B}));
  EXPECT_TRUE(sponsor_ids(std::nullopt, KartenImVideo::ja, TafelGezeigt::ja).empty());
}

}  // namespace
}  // namespace fieldreel::render
