/*
 * Makes a test recording whose frames carry their own number as a row of bright and dark cells,
 * and checks a finished music video against it. The numbers read back from the video show where it
 * was cut and turn source times into output times. The sound is then measured at those times:
 * clicks at the cuts, a dip under the whistles, full music around the goal. The frame numbers must
 * be read first, since the cut list and the later time conversions rest on them.
 */
#include "musik_ergebnis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "../ffmpeg/clips.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "music/true_peak.hpp"
#include "musik_medien.hpp"
#include "render/begleitdateien.hpp"
#include "render_medien.hpp"

namespace fieldreel::musik::test {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Bits of the frame number in the bottom row: 2^11 frames cover the recording.
constexpr int BITS = 11;
// One more cell than there are bits, so the twelfth stays black.
constexpr int ZELLEN = 12;  // the row is cut into this many cells, one bit each
// The box fills 3/4 of its cell's width and 3/4 of the row's height, so 9/16 of the area is white.
// The threshold leaves room on both sides for coding losses.
constexpr int HELL_AB = 64;  // a set bit's cell averages about 130, a clear one near 0

constexpr double KLICK_HZ = 2000.0;  // the grid track's ping
constexpr double BLOCK_S = 0.001;

std::string zahl(double x) { return std::to_string(x); }

// The drawing of the frame number: black row, one white box per set bit.
std::string bit_kaesten() {
  std::string filter = ",drawbox=x=0:y=ih*11/12:w=iw:h=ih/12:color=black:t=fill";
  // Box k is shown when bit k of the frame number n is set. Frame 5 lights boxes 0 and 2: 5 mod 2
  // = 1, floor(5/2) mod 2 = 0, floor(5/4) mod 2 = 1. The commas in the expression are escaped
  // because a bare one would end the filter.
  for (int k = 0; k < BITS; ++k) {
    filter += ",drawbox=x=iw*" + std::to_string(k) + "/" + std::to_string(ZELLEN) +
              "+iw/96:y=ih*11/12+ih/192:w=iw/16:h=ih/16:color=white:t=fill:enable='mod(floor(n/pow(2\\," +
              std::to_string(k) + "))\\,2)'";
  }
  return filter;
}

// Energy of the sound around KLICK_HZ in blocks of BLOCK_S (a two-pole band
// pass, so the tone under the clicks and the match sound stay out).
std::vector<double> klick_energie(const std::vector<float>& x) {
  const double w0 = 2 * std::numbers::pi * KLICK_HZ / 48000.0;
  // The 4.0 is the filter's quality: the pass band is about 2000 / 4 = 500 Hz wide. The
  // coefficients hold for sound at 48000 samples a second only.
  const double alpha = std::sin(w0) / (2 * 4.0);
  const double a0 = 1 + alpha;
  const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w0) / a0, a2 = (1 - alpha) / a0;
  const auto block = static_cast<std::size_t>(std::lround(BLOCK_S * 48000.0));
  // A block is 48 samples. A shorter rest at the end is dropped, which also bounds the loop below.
  std::vector<double> energie(x.size() / block, 0.0);
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (std::size_t i = 0; i < energie.size() * block; ++i) {
    const double y = b0 * x[i] + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x[i];
    y2 = y1;
    y1 = y;
    energie[i / block] += y * y;
  }
  return energie;
}

// The output time of the click grid: the phase in [0, RASTER_BEAT_S) whose
// first 5 ms after each beat hold the most click energy over the whole video.
double klick_phase_s(const std::vector<double>& energie) {
  // The beat is rounded to whole blocks of 1 ms. A beat length with a fraction of a millisecond
  // would let the grid drift over a long video.
  const auto periode = static_cast<std::size_t>(std::lround(RASTER_BEAT_S / BLOCK_S));
  std::size_t beste = 0;
  // Starting below zero lets phase 0 win even in silence; on a tie the earliest phase stays.
  double beste_summe = -1;
  for (std::size_t phase = 0; phase < periode; ++phase) {
    double summe = 0;
    for (std::size_t i = phase; i + 5 <= energie.size(); i += periode) {
      for (std::size_t d = 0; d < 5; ++d) summe += energie[i + d];
    }
    if (summe > beste_summe) {
      beste_summe = summe;
      beste = phase;
    }
  }
  return static_cast<double>(beste) * BLOCK_S;
}

// The input is an energy, hence the factor 10. The small addend puts silence at -200 dB instead of
// minus infinity.
double db(double energie) { return 10 * std::log10(energie + 1e-20); }

// The highest block in [von_s, bis_s) in dB, and the median block there.
double hoechster_block_db(const std::vector<double>& energie, double von_s, double bis_s) {
  double hoechster = 0;
  for (auto i = static_cast<std::size_t>(std::max(0.0, von_s) / BLOCK_S);
       i < energie.size() && static_cast<double>(i) * BLOCK_S < bis_s; ++i)
    hoechster = std::max(hoechster, energie[i]);
  return db(hoechster);
}
// The median is hardly moved by a short click inside the range, so it stands for the sound between
// beats. An empty range counts as silence.
double mittlerer_block_db(const std::vector<double>& energie, double von_s, double bis_s) {
  std::vector<double> bereich;
  for (auto i = static_cast<std::size_t>(std::max(0.0, von_s) / BLOCK_S);
       i < energie.size() && static_cast<double>(i) * BLOCK_S < bis_s; ++i)
    bereich.push_back(energie[i]);
  if (bereich.empty()) return db(0);
  std::nth_element(bereich.begin(), bereich.begin() + static_cast<long>(bereich.size() / 2), bereich.end());
  return db(bereich[bereich.size() / 2]);
}

// The output time of a source time, through the frame numbers the video shows.
double ausgabe_s(const std::vector<std::int64_t>& nummern, double t_quelle_s) {
  // The 1e-9 catches products that land just under a whole frame: 8.2 * 25 comes out slightly
  // below 205 in doubles and would give frame 204.
  const auto bild = static_cast<std::int64_t>(std::floor(t_quelle_s * SPIEL_FPS + 1e-9));
  const auto stelle = std::find(nummern.begin(), nummern.end(), bild);
  if (stelle == nummern.end()) {
    ADD_FAILURE() << "source time " << t_quelle_s << " is not in the video";
    return 0.0;
  }
  // The frame's place in the output plus the rest within the frame. Source time 15.02 s is frame
  // 375 with 0.02 s left over; if that frame stands at place 100, the result is 4.02 s.
  return static_cast<double>(stelle - nummern.begin()) / SPIEL_FPS + (t_quelle_s - static_cast<double>(bild) / SPIEL_FPS);
}

}  // namespace

void spiel_aufnahme_machen(const fs::path& ziel, int breite, int hoehe) {
  // A quiet 250 Hz tone runs throughout as the match sound, and each whistle adds a tone ten times
  // as strong between its start and end.
  std::string ton = "0.05*sin(2*PI*250*t)";
  for (const Pfiff& p : PFIFFE) {
    ton += "+0.5*between(t," + zahl(p.von_s) + "," + zahl(p.bis_s) + ")*sin(2*PI*" + std::to_string(p.hz) + "*t)";
  }
  const std::string groesse = std::to_string(breite) + "x" + std::to_string(hoehe);
  testclips::erzeugen({"-f", "lavfi", "-i",
                       "color=c=gray:size=" + groesse + ":rate=25:duration=" + zahl(SPIEL_DAUER_S) +
                           ",drawtext=text='%{frame_num}':fontsize=" + std::to_string(hoehe / 4) +
                           ":x=20:y=20:fontcolor=white" + bit_kaesten(),
                       "-f", "lavfi", "-i", "aevalsrc='" + ton + "':s=48000:d=" + zahl(SPIEL_DAUER_S), "-c:v",
                       "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
                       "128k", "-shortest", ziel.string()});
}

json spiel_marker() {
  const auto marker = [](const char* typ, double zeit, double von, double bis) {
    return json{{"type", typ}, {"time", zeit}, {"clipStart", von}, {"clipEnd", bis}, {"team", "home"}};
  };
  // The clips cover 1 to 9 s and 12 s to 2 s past the goal, so the source between 9 and 12 s
  // belongs to neither.
  return json::array({marker("chance", 5.0, 1.0, 9.0), marker("tor", TOR_S, 12.0, TOR_S + 2.0)});
}

std::vector<std::int64_t> bildnummern(const fs::path& video) {
  // Cuts out the bottom row and averages it down to one grey pixel per cell, so each frame arrives
  // as 12 bytes.
  const auto aus = ffmpeg::ffmpeg_ausgabe(
      {testclips::ffmpeg().string(), "-v", "error", "-i", video.string(), "-vf",
       "crop=iw:ih/12:0:ih*11/12,scale=" + std::to_string(ZELLEN) + ":1:flags=area,format=gray", "-f", "rawvideo",
       "pipe:1"},
      std::chrono::seconds(120));
  EXPECT_EQ(aus.code, 0) << aus.fehler;
  std::vector<std::int64_t> nummern;
  for (std::size_t bild = 0; bild + ZELLEN <= aus.ausgabe.size(); bild += ZELLEN) {
    std::int64_t nummer = 0;
    for (int k = 0; k < BITS; ++k) {
      // The cast is needed because char may be signed: a bright 200 would read as -56 and the bit
      // would be lost.
      if (static_cast<unsigned char>(aus.ausgabe[bild + static_cast<std::size_t>(k)]) >= HELL_AB) nummer |= 1 << k;
    }
    nummern.push_back(nummer);
  }
  return nummern;
}

// A cut is the output place of a frame whose number does not follow the one before: 10, 11, 40, 41
// gives 2. A repeated frame counts as a cut as well.
std::vector<std::int64_t> schnitte(const std::vector<std::int64_t>& nummern) {
  std::vector<std::int64_t> liste;
  for (std::size_t k = 1; k < nummern.size(); ++k) {
    if (nummern[k] != nummern[k - 1] + 1) liste.push_back(static_cast<std::int64_t>(k));
  }
  return liste;
}

double pruefe_schnitte_im_takt(const std::vector<float>& x, const std::vector<std::int64_t>& schnitte,
                               const std::function<bool(double)>& ohne_klick) {
  // The clicks of the whole video give the grid's phase in output time.
  const std::vector<double> klicks = klick_energie(x);
  const double phase_s = klick_phase_s(klicks);
  for (const std::int64_t c : schnitte) {
    const double t = static_cast<double>(c) / SPIEL_FPS;
    // The signed distance to the nearest beat. With a beat of 0.5 s and a phase of 0.1 s, a cut at
    // 2.09 s lies 0.01 s early: 1.99 is nearest to 2.0.
    const double versatz = std::remainder(t - phase_s, RASTER_BEAT_S);
    EXPECT_LE(std::abs(versatz), 0.020) << "cut at output frame " << c << " lies " << versatz << " s off the beat";
    // The place on the beat is required of every cut, but where the caller expects the music to be
    // lowered the click need not stand out.
    if (ohne_klick(t)) continue;
    // A click within one frame of the cut stands well above the sound between beats.
    const double klick = hoechster_block_db(klicks, t - 1 / SPIEL_FPS, t + 1 / SPIEL_FPS);
    const double zwischen = mittlerer_block_db(klicks, t + 0.15, t + 0.35);
    // 20 dB is a hundred times the energy.
    EXPECT_GE(klick, zwischen + 20.0) << "no click at the cut at output frame " << c;
  }
  return phase_s;
}

MusikBefund pruefe_musik_video(const fs::path& video, const json& treffer, const std::string& track_id,
                               const std::string& comment) {
  MusikBefund befund;
  befund.nummern = bildnummern(video);
  // Without frames no source time can be converted, so the remaining checks are skipped.
  if (befund.nummern.empty()) {
    ADD_FAILURE() << "no frames in " << video;
    return befund;
  }
  testhilfe::pruefe_video(video, static_cast<std::int64_t>(befund.nummern.size()), szenen::Bruch(25));
  befund.schnitte = schnitte(befund.nummern);
  EXPECT_FALSE(befund.schnitte.empty()) << "the drawn number never jumps";
  // The three counts must add up to the cuts found in the picture. The default of -1 makes a
  // missing count spoil the sum, where 0 could go unnoticed.
  EXPECT_EQ(treffer.value("downbeat", -1) + treffer.value("beat", -1) + treffer.value("keins", -1),
            static_cast<int>(befund.schnitte.size()))
      << treffer;

  const std::vector<float> x = ton(video);
  // The margin of 0.3 s on both sides takes in the time the music needs to go down and come back.
  const auto im_pfiff = [&](double t_s) {
    return std::any_of(PFIFFE.begin(), PFIFFE.end(), [&](const Pfiff& p) {
      return ausgabe_s(befund.nummern, p.von_s) - 0.3 <= t_s && t_s <= ausgabe_s(befund.nummern, p.bis_s) + 0.3;
    });
  };
  befund.klick_phase_s = pruefe_schnitte_im_takt(x, befund.schnitte, im_pfiff);

  const std::vector<double> band = band_pegel(x, RASTER_TON_HZ);
  // The music's steady tone at a moment without whistle or goal is the reference for the checks
  // below.
  const double frei = block_bei(band, ausgabe_s(befund.nummern, FREI_S));
  for (const Pfiff& p : PFIFFE) {
    const double mitte = ausgabe_s(befund.nummern, (p.von_s + p.bis_s) / 2);
    EXPECT_LE(block_bei(band, mitte), frei - 15.0) << "whistle at " << p.von_s << " s";
  }
  // The goal is the anchor: the music is full from 0.25 s before it to 1 s
  // after, and the burst of the music's highlight starts at its frame.
  befund.tor_s = ausgabe_s(befund.nummern, TOR_S);
  // The offsets lie inside the free stretch from -0.25 s to 1 s, so none falls on a ramp.
  for (const double t : {-0.2, 0.0, 0.3, 0.6, 0.9}) {
    EXPECT_NEAR(block_bei(band, befund.tor_s + t), frei, 1.5) << "at the goal " << t;
  }
  const std::vector<double> stoss = band_pegel(x, 1200.0, 0.01);
  // The burst begins at the first 10 ms block that is 20 dB above the opening block, so the video
  // must not open with the burst itself.
  const auto anfang = std::find_if(stoss.begin(), stoss.end(), [&](double pegel) { return pegel > stoss[0] + 20.0; });
  EXPECT_NE(anfang, stoss.end()) << "no burst";
  if (anfang != stoss.end()) {
    // One frame plus one measuring block may be lost to rounding: 0.04 + 0.01 = 0.05 s at 25 fps.
    EXPECT_NEAR(static_cast<double>(anfang - stoss.begin()) * 0.01, befund.tor_s, 1.0 / SPIEL_FPS + 0.01);
  }

  // Measured on the finished file, because lossy coding can raise peaks above those of the mix.
  const auto spitze = true_peak(testclips::ffmpeg(), video);
  EXPECT_TRUE(spitze.has_value());
  if (spitze) {
    EXPECT_LE(*spitze, TP_GRENZE_DBTP);
  }

  const auto tags = ffmpeg::ffmpeg_ausgabe({"ffprobe", "-v", "error", "-show_entries", "format_tags=description,comment",
                                            "-of", "json", video.string()},
                                           std::chrono::seconds(30));
  const json gelesen = json::parse(tags.ausgabe, nullptr, false);
  EXPECT_EQ(gelesen["format"]["tags"]["description"], "fieldreel-musik:" + track_id) << tags.ausgabe;
  EXPECT_EQ(gelesen["format"]["tags"]["comment"], comment) << tags.ausgabe;
  EXPECT_TRUE(fs::is_regular_file(render::sidecar_pfad(video))) << "no .musik.json beside the video";
  return befund;
}

}  // namespace fieldreel::musik::test
