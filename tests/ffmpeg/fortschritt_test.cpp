/*
 * Checks progress reporting, status callbacks and error classification without running ffmpeg.
 * Lambdas record what reaches them, so whole sequences of values can be compared. A Fortschritt
 * remembers its last value, which makes the order of the calls part of the expectation.
 */
#include "ffmpeg/fortschritt.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>
#include <vector>

#include "ffmpeg/render_fehler.hpp"

namespace fieldreel::ffmpeg {
namespace {

TEST(Fortschritt, NeverRunsBackwardsAndStopsAt100) {
  std::vector<double> werte;
  Fortschritt f([&](double p) { werte.push_back(p); });
  f.melden(10);
  f.melden(5);
  f.melden(150);
  f.melden(20);
  // A lower value is raised to the last one and still reported: 5 becomes 10, 150 is cut to 100,
  // and 20 stays at 100.
  EXPECT_EQ(werte, (std::vector<double>{10, 10, 100, 100}));
}

TEST(Fortschritt, SubRangeTurnsAFractionIntoPercent) {
  std::vector<double> werte;
  Fortschritt f([&](double p) { werte.push_back(p); });
  auto schritt = f.bereich(20, 60);
  schritt(0.5);
  schritt(-1);
  schritt(2);
  f.teil(60, 80, 0.25);
  // 0.5 of 20..60 gives 40, -1 falls below that and repeats 40, 2 is held at 60, and 0.25 of
  // 60..80 gives 65.
  EXPECT_EQ(werte, (std::vector<double>{40, 40, 60, 65}));
  EXPECT_EQ(f.letzter_wert(), 65);
  Fortschritt ohne{ProzentMeldung{}};
  ohne.melden(50);  // nothing to call, nothing to fail
  EXPECT_EQ(ohne.letzter_wert(), 0);
}

TEST(Status, AFailingCallbackNeverStopsTheCaller) {
  std::vector<std::string> codes;
  StatusMeldung melden = [&](const std::string& code, const nlohmann::json& werte) {
    codes.push_back(code + (werte.is_null() ? "" : werte.dump()));
    // Thrown after the code is recorded, so codes proves the callback ran although the exception
    // went no further.
    if (code == "rendern") throw std::runtime_error("kaputt");
  };
  EXPECT_NO_THROW(status_melden(melden, "rendern"));
  EXPECT_NO_THROW(status_melden(melden, "naht_abweichung", {{"ok", false}}));
  EXPECT_NO_THROW(status_melden(StatusMeldung{}, "rendern"));
  EXPECT_EQ(codes, (std::vector<std::string>{"rendern", "naht_abweichung{\"ok\":false}"}));
}

TEST(PlatteVoll, RecognisesAFullDisk) {
  struct Fall {
    const char* text;
    bool voll;
  } faelle[] = {
      {"av_interleaved_write_frame(): No space left on device", true},
      {"THERE IS NOT ENOUGH SPACE ON THE DISK", true},
      {"errno ENOSPC", true},
      {"Es ist nicht genügend Speicherplatz vorhanden", true},
      {"NICHT GENUEGEND SPEICHERPLATZ", true},
      {"Invalid data found when processing input", false},
      {"", false},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(platte_voll(fall.text), fall.voll) << fall.text;
    EXPECT_EQ(platte_voll(RenderFehler("render_fehler", fall.text)), fall.voll) << fall.text;
  }
  EXPECT_TRUE(platte_voll(std::system_error(std::make_error_code(std::errc::no_space_on_device))));
  // An exceeded quota counts as a full disk too, although the disk itself may have room.
  EXPECT_TRUE(platte_voll(std::system_error(EDQUOT, std::generic_category())));
  EXPECT_FALSE(platte_voll(std::system_error(std::make_error_code(std::errc::permission_denied))));
}

TEST(RenderFehlerArt, MessageIsTheTextOrElseTheCode) {
  RenderFehler mit("render_fehler", "ffmpeg antwortet nicht");
  RenderFehler ohne("abgebrochen", "");
  EXPECT_STREQ(mit.what(), "ffmpeg antwortet nicht");
  EXPECT_STREQ(ohne.what(), "abgebrochen");
  EXPECT_EQ(ohne.code, "abgebrochen");
  // Code that catches std::runtime_error must see the same message through the base class.
  const std::runtime_error& allgemein = mit;
  EXPECT_STREQ(allgemein.what(), "ffmpeg antwortet nicht");
}

}  // namespace
}  // namespace fieldreel::ffmpeg
