// The own-music choice of a render request against stored imports written by
// the test, the preload of the stored file, the display name of the upload
// header and the reading of the measurement.
#include "music/eigene_musik.hpp"
#include "music/eigene_musik_angaben.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ffmpeg/render_fehler.hpp"

namespace fieldreel::musik {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 64 characters, the length of a SHA-256 in hex. It is not the hash of the bytes stored under it,
// and the choice is accepted all the same, so these tests find the import by its name.
const std::string SHA = std::string(63, 'b') + "1";
// Length in the stored metadata; the limits of start_s below are worked out from it, for example
// 30 - 1 = 29 s as a start that is still accepted.
constexpr double DAUER_S = 30.0;

class EigeneMusik : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the template has to be a writable string that
    // already holds the full path.
    std::string muster = (fs::temp_directory_path() / "eigene_musik_XXXXXX").string();
    ASSERT_NE(::mkdtemp(muster.data()), nullptr);
    ordner_ = muster;
    ablegen(SHA, {{"format", "fieldreel-eigene-musik"},
                  {"version", 1},
                  {"sha256", SHA},
                  {"dateiname", "Lied.mp3"},
                  {"dauer", DAUER_S},
                  {"lufs", -14.2},
                  {"true_peak_dbtp", -0.8},
                  {"erstellt", "2026-01-01T10:00:00+01:00"}});
  }
  void TearDown() override { fs::remove_all(ordner_); }
  // Both streams are temporaries that close at the end of their statement, so the files are
  // complete on return. The default content is plain text, since these tests compare the bytes and
  // do not decode them.
  void ablegen(const std::string& sha, const json& metadaten, const std::string& musik = "moov-und-mdat") {
    std::ofstream(ordner_ / (sha + ".json")) << metadaten.dump(1);
    std::ofstream(ordner_ / (sha + ".m4a")) << musik;
  }
  // The smallest valid choice: source, hash and the time at which the rights were confirmed. Tests
  // add or overwrite keys on this copy, so a rejection comes from the key they touched.
  static json wahl() { return {{"quelle", "eigen"}, {"sha256", SHA}, {"rechte_bestaetigt_am", "2026-01-02T09:30"}}; }
  std::variant<EigeneMusikAngaben, std::string> pruefen(const json& musik) const {
    return musik_eigen_angaben(musik, ordner_);
  }
  fs::path ordner_;
};

// Follows one complete choice into the object for the renderers: the title loses its outer blanks,
// art and ducking are taken over, and original and sync, which the choice leaves out, get the
// defaults leise, aus and normal.
TEST_F(EigeneMusik, GueltigeWahlGibtDasMusikobjektDerRenderer) {
  json musik = wahl();
  musik["start_s"] = 5;
  musik["titel"] = "  Unser Lied ";
  musik["ducking"] = "stark";
  musik["art"] = "jubel";
  const auto ergebnis = pruefen(musik);
  // The streamed std::get runs only if the assertion fails, which is when the variant holds the
  // error code.
  ASSERT_TRUE(std::holds_alternative<EigeneMusikAngaben>(ergebnis)) << std::get<std::string>(ergebnis);
  const auto& angaben = std::get<EigeneMusikAngaben>(ergebnis);
  EXPECT_EQ(angaben.datei, ordner_ / (SHA + ".m4a"));
  const json& objekt = angaben.musik;
  EXPECT_EQ(objekt["trackId"], "eigen");
  EXPECT_EQ(objekt["analyse"], (json{{"lufs", -14.2}, {"true_peak_dbtp", -0.8}}));
  EXPECT_EQ(objekt["credit"]["titel"], "Unser Lied");
  EXPECT_EQ(objekt["credit"]["credit_text"], "Musik: Unser Lied");
  EXPECT_EQ(objekt["credit"]["nennung_unterdrueckt"], false);
  EXPECT_EQ(objekt["credit"].size(), 10u);
  EXPECT_TRUE(objekt["credit"]["lizenz"].is_null());
  EXPECT_EQ(objekt["track"], (json{{"id", "eigen"}, {"titel", "Unser Lied"}, {"kuenstler", nullptr},
                                   {"dauer_sek", DAUER_S}, {"bpm", nullptr}}));
  EXPECT_EQ(objekt["art"], "jubel");
  EXPECT_EQ(objekt["ducking"], "stark");
  EXPECT_EQ(objekt["original"], "leise");
  EXPECT_EQ(objekt["sync"], (json{{"ziel", "aus"}, {"spielraum", "normal"}}));
  EXPECT_EQ(objekt["eigen"], (json{{"sha256", SHA},
                                   {"dateiname", "Lied.mp3"},
                                   {"dauer", DAUER_S},
                                   {"start_s", 5.0},
                                   {"titel", "Unser Lied"},
                                   {"rechte_bestaetigt_am", "2026-01-02T09:30"}}));
  // nlohmann::json compares 5 and 5.0 as equal, so the comparison above would also pass for an
  // integer. Only this type check proves that the integer 5 of the request became a float.
  EXPECT_TRUE(objekt["eigen"]["start_s"].is_number_float());
}

// A null title and a title of blanks count alike: both leave titel and credit_text null and mark
// the credit as suppressed. The choice names no art here, which also shows the default tor.
TEST_F(EigeneMusik, OhneTitelIstDieNennungUnterdrueckt) {
  for (const json& titel : {json(nullptr), json("   ")}) {
    json musik = wahl();
    musik["titel"] = titel;
    const auto ergebnis = pruefen(musik);
    ASSERT_TRUE(std::holds_alternative<EigeneMusikAngaben>(ergebnis)) << titel;
    const json& credit = std::get<EigeneMusikAngaben>(ergebnis).musik["credit"];
    EXPECT_TRUE(credit["titel"].is_null());
    EXPECT_TRUE(credit["credit_text"].is_null());
    EXPECT_EQ(credit["nennung_unterdrueckt"], true);
    EXPECT_EQ(std::get<EigeneMusikAngaben>(ergebnis).musik["art"], "tor");
  }
}

TEST_F(EigeneMusik, FehlerDerWahl) {
  const std::string ANDERE = std::string(63, 'c') + "2";
  // This import has its .m4a too, so the code for a missing import comes from its metadata and not
  // from an absent file.
  ablegen(ANDERE, {{"format", "fieldreel-eigene-musik"}, {"sha256", ANDERE}, {"dauer", true}});
  struct Fall {
    const char* grund;
    const char* schluessel;
    json wert;
    const char* code;
  };
  // Two codes are told apart: a hash that leads to no usable import gives CODE_MUSIK_EIGEN_FEHLT,
  // while a bad value in another key gives CODE_MUSIK_UNGUELTIG. With 30 s of music a start at
  // 29.5 s is refused. GrenzenDerWahl holds the accepted neighbours of several rows, such as 29 s
  // and a title of 120 characters.
  const Fall faelle[] = {
      {"nothing stored under the name", "sha256", std::string(64, 'd'), CODE_MUSIK_EIGEN_FEHLT},
      {"upper case is another name", "sha256", std::string(63, 'B') + "1", CODE_MUSIK_EIGEN_FEHLT},
      {"no text", "sha256", 7, CODE_MUSIK_EIGEN_FEHLT},
      {"a length that is a boolean", "sha256", ANDERE, CODE_MUSIK_EIGEN_FEHLT},
      {"start at length - 0.5 s", "start_s", DAUER_S - 0.5, CODE_MUSIK_UNGUELTIG},
      {"start before 0", "start_s", -0.1, CODE_MUSIK_UNGUELTIG},
      {"start as a boolean", "start_s", true, CODE_MUSIK_UNGUELTIG},
      {"start as a text", "start_s", "5", CODE_MUSIK_UNGUELTIG},
      {"title of 121 characters", "titel", std::string(121, 't'), CODE_MUSIK_UNGUELTIG},
      {"title with a line break", "titel", "Lied\neins", CODE_MUSIK_UNGUELTIG},
      {"title with U+2028", "titel", "Lied\u2028eins", CODE_MUSIK_UNGUELTIG},
      {"title no text", "titel", 3, CODE_MUSIK_UNGUELTIG},
      {"rights without a time of day", "rechte_bestaetigt_am", "2026-01-02", CODE_MUSIK_UNGUELTIG},
      {"rights missing", "rechte_bestaetigt_am", nullptr, CODE_MUSIK_UNGUELTIG},
      {"rights with a seven-digit fraction", "rechte_bestaetigt_am", "2026-01-02T09:30:00.1234567",
       CODE_MUSIK_UNGUELTIG},
      {"unknown ducking", "ducking", "laut", CODE_MUSIK_UNGUELTIG},
      {"unknown original level", "original", "stark", CODE_MUSIK_UNGUELTIG},
  };
  for (const Fall& fall : faelle) {
    json musik = wahl();
    // For the row without rights this stores a JSON null under the key; the key itself stays in
    // the object.
    musik[fall.schluessel] = fall.wert;
    const auto ergebnis = pruefen(musik);
    ASSERT_TRUE(std::holds_alternative<std::string>(ergebnis)) << fall.grund;
    EXPECT_EQ(std::get<std::string>(ergebnis), fall.code) << fall.grund;
  }
}

// The accepted side of the limits: a start at 30 - 1 = 29 s, and a confirmation time with six
// fraction digits and a zone, where FehlerDerWahl refuses seven digits.
TEST_F(EigeneMusik, GrenzenDerWahl) {
  struct Fall {
    const char* grund;
    const char* schluessel;
    json wert;
  };
  const Fall faelle[] = {
      {"start at length - 1 s", "start_s", DAUER_S - 1.0},
      {"start 0", "start_s", 0},
      {"title of 120 characters", "titel", std::string(120, 't')},
      {"rights with seconds, fraction and zone", "rechte_bestaetigt_am", "2026-01-02T09:30:59.123456+01:00"},
      {"rights in UTC", "rechte_bestaetigt_am", "2026-01-02T09:30:59Z"},
  };
  for (const Fall& fall : faelle) {
    json musik = wahl();
    musik[fall.schluessel] = fall.wert;
    EXPECT_TRUE(std::holds_alternative<EigeneMusikAngaben>(pruefen(musik))) << fall.grund;
  }
}

// Shows when the file is needed: the check of the choice looks for it each time, and the preload
// reads it on the call of the provider.
TEST_F(EigeneMusik, EntfernteDateiFehltUndDieVorladungScheitertBeimLesen) {
  const auto ergebnis = pruefen(wahl());
  ASSERT_TRUE(std::holds_alternative<EigeneMusikAngaben>(ergebnis));
  // Built while the file exists and kept past its removal. The first call returns the bytes, the
  // second fails, so the preload holds no copy from the earlier read.
  const EigeneMusikVorladung vorladung(std::get<EigeneMusikAngaben>(ergebnis).datei);
  EXPECT_EQ(vorladung.zustand(), "bereit");
  EXPECT_EQ(*vorladung.anbieter()(), "moov-und-mdat");

  fs::remove(ordner_ / (SHA + ".m4a"));
  EXPECT_EQ(std::get<std::string>(pruefen(wahl())), CODE_MUSIK_EIGEN_FEHLT);
  // Caught by hand because the code inside the exception is checked, not just its type.
  try {
    vorladung.anbieter()();
    ADD_FAILURE() << "reading a removed file must fail";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "musik_nicht_geladen");
  }
}

TEST(EigeneMusikName, AnzeigenameAusDemKopf) {
  struct Fall {
    const char* roh;
    std::optional<std::string> name;
  };
  // The header value is percent-decoded once, cut to the part after the last slash or backslash
  // and trimmed: the second row decodes to a Windows path with blanks around Lied.MP3 and keeps
  // only that name, its upper-case ending accepted. Refused are other endings, an empty name, %C3
  // alone, which is incomplete UTF-8, and control characters such as the tab %09 and U+0085
  // (%C2%85).
  const Fall faelle[] = {
      {"Mein%20Lied%20%E2%80%93%20%C3%9C.wav", "Mein Lied – Ü.wav"},
      {"C%3A%5CMusik%5C%20Lied.MP3%20", "Lied.MP3"},
      {"a/b/Lied.m4a", "Lied.m4a"},
      {"100%25.wav", "100%.wav"},
      {"Lied.flac", std::nullopt},
      {"Lied.wav.txt", std::nullopt},
      {"%C3.wav", std::nullopt},
      {"Lied%09.wav", std::nullopt},
      {"Lied%C2%85.wav", std::nullopt},
      {"Ordner/", std::nullopt},
      {"%20%20", std::nullopt},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(anzeigename(fall.roh), fall.name) << fall.roh;
}

TEST(EigeneMusikName, MessungAusDerFehlerausgabe) {
  // The text imitates what ffmpeg writes to its error output. Its length gives 1 * 60 + 2.5 = 62.5
  // s; the threshold of -24.4 LUFS stands close to the loudness and must not be taken for it.
  const std::string zusammenfassung =
      "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'x.m4a':\n"
      "  Duration: 00:01:02.50, start: 0.000000, bitrate: 193 kb/s\n"
      "[Parsed_ebur128_0 @ 0x1] Summary:\n\n  Integrated loudness:\n    I:         -14.3 LUFS\n"
      "    Threshold: -24.4 LUFS\n\n  True peak:\n    Peak:       -0.7 dBFS\n";
  const auto messung = messung_lesen(zusammenfassung);
  ASSERT_TRUE(messung);
  EXPECT_DOUBLE_EQ(messung->dauer_s, 62.5);
  EXPECT_EQ(messung->lufs, -14.3);
  EXPECT_EQ(messung->true_peak_dbtp, -0.7);

  // Silence measures as -inf. The reading still succeeds because the length is known, but both
  // levels stay empty. The length here comes without a fraction.
  const auto stumm = messung_lesen("  Duration: 01:00:00, start: 0\nSummary:\n    I:         -inf LUFS\n  True peak:\n    Peak:       -inf dBFS\n");
  ASSERT_TRUE(stumm);
  EXPECT_DOUBLE_EQ(stumm->dauer_s, 3600.0);
  EXPECT_EQ(stumm->lufs, std::nullopt);
  EXPECT_EQ(stumm->true_peak_dbtp, std::nullopt);

  EXPECT_EQ(messung_lesen("Summary:\n    I:         -14.3 LUFS\n"), std::nullopt) << "no length, no result";
}

}  // namespace
}  // namespace fieldreel::musik
