/*
 * Runs ffmpeg and ffprobe as separate programs to make small test media and to measure finished
 * videos. The measuring functions turn the program output into frame counts, sample counts,
 * checksums or raw pixels, and the counts use -1 for a failed run, so a comparison with a real
 * count fails. On top of them sit checks for a whole video and helpers that work out which scenes
 * and how many frames a request should give. The source clips are made once and shared, while each
 * render environment gets folders of its own.
 */
#include "render_medien.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/probe_bericht.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render/mp4_boxen.hpp"
#include "scenes/marker.hpp"

namespace fieldreel::testhilfe {

namespace fs = std::filesystem;

namespace {
// Expects ffprobe in the same folder as the ffmpeg that is found by default.
fs::path ffprobe() { return ffmpeg::find_ffmpeg({}).parent_path() / "ffprobe"; }
}  // namespace

// Takes the arguments after the common options, with the target last; -y lets it overwrite an
// existing file.
void medien_erzeugen(const std::vector<std::string>& argumente) {
  std::vector<std::string> cmd = {ffmpeg::find_ffmpeg({}).string(), "-nostdin", "-v", "error", "-y"};
  cmd.insert(cmd.end(), argumente.begin(), argumente.end());
  const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(cmd, std::chrono::seconds(120));
  // ASSERT leaves this function and not its caller, so a test goes on after a failed run, with the
  // failure already recorded.
  ASSERT_EQ(lauf.code, 0) << lauf.fehler;
}

// With -count_frames ffprobe reads through the stream and counts, instead of trusting the number
// in the container. The result is -1 if the run fails or the output is not a number.
std::int64_t bilder_zaehlen(const fs::path& datei) {
  const ffmpeg::FfmpegAusgabe lauf =
      ffmpeg::ffmpeg_ausgabe({ffprobe().string(), "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=nb_read_frames", "-of", "csv=p=0", ffmpeg::ffmpeg_pfad(datei)},
                     std::chrono::seconds(120));
  const auto zahl = lies_u64(trimmen(lauf.ausgabe));
  return lauf.code == 0 && zahl ? static_cast<std::int64_t>(*zahl) : -1;
}

// Decodes the first sound stream to 16-bit stereo at 48 kHz, whatever its source format. One
// sample for both channels takes 4 bytes, so 192000 bytes are 48000 samples, or one second.
std::int64_t proben_zaehlen(const fs::path& datei) {
  const ffmpeg::FfmpegAusgabe lauf =
      ffmpeg::ffmpeg_ausgabe({ffmpeg::find_ffmpeg({}).string(), "-nostdin", "-v", "error", "-i", ffmpeg::ffmpeg_pfad(datei), "-map", "0:a:0",
                      "-f", "s16le", "-ac", "2", "-ar", "48000", "-"},
                     std::chrono::seconds(120));
  return lauf.code == 0 ? static_cast<std::int64_t>(lauf.ausgabe.size() / 4) : -1;
}

// Copies the stored data without decoding or resampling. Dividing by 4 therefore fits just for
// streams that already hold 16-bit stereo PCM, and the count is in the rate of the file itself.
std::int64_t pcm_proben_zaehlen(const fs::path& datei) {
  const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe({ffmpeg::find_ffmpeg({}).string(), "-nostdin", "-v", "error", "-i",
                                             ffmpeg::ffmpeg_pfad(datei), "-map", "0:a:0", "-c", "copy", "-f", "s16le", "-"},
                                            std::chrono::seconds(120));
  return lauf.code == 0 ? static_cast<std::int64_t>(lauf.ausgabe.size() / 4) : -1;
}

// Returns codec, sample rate and channels as one text such as "aac,48000,2". The exit code is not
// looked at; a failed run shows up when the caller compares the text.
std::string ton_strom(const fs::path& datei) {
  const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(
      {ffprobe().string(), "-v", "error", "-select_streams", "a:0", "-show_entries",
       "stream=codec_name,sample_rate,channels", "-of", "csv=p=0", ffmpeg::ffmpeg_pfad(datei)},
      std::chrono::seconds(60));
  return std::string(trimmen(lauf.ausgabe));
}

// art is ffprobe's stream letter, so "v" selects v:0, the first video stream. The result is -1 if
// the output is not a number.
double strom_dauer_s(const fs::path& datei, const std::string& art) {
  const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(
      {ffprobe().string(), "-v", "error", "-select_streams", art + ":0", "-show_entries", "stream=duration", "-of",
       "csv=p=0", ffmpeg::ffmpeg_pfad(datei)},
      std::chrono::seconds(60));
  return lies_double(trimmen(lauf.ausgabe)).value_or(-1);
}

// Gives one checksum per decoded frame, in output order, so equal entries mean equal pixels even
// if the files differ in their packaging.
std::vector<std::string> bild_pruefsummen(const fs::path& datei) {
  const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(
      {ffmpeg::find_ffmpeg({}).string(), "-nostdin", "-v", "error", "-i", ffmpeg::ffmpeg_pfad(datei), "-map", "0:v:0",
       "-f", "framemd5", "-"},
      std::chrono::seconds(120));
  std::vector<std::string> summen;
  for (const std::string_view zeile : zeilen_von(lauf.ausgabe)) {
    // Lines starting with '#' are the header of the framemd5 format and describe no frame.
    if (zeile.empty() || zeile.front() == '#') continue;
    // The checksum is the last of the comma-separated fields. The earlier ones hold timestamps and
    // sizes, which would make equal pictures at different times look different.
    summen.emplace_back(zeile.substr(zeile.rfind(',') + 1));
  }
  return summen;
}

bool beginnt_mit_bildern_von(const fs::path& video, const fs::path& vorlage) {
  const auto vorher = bild_pruefsummen(vorlage);
  const auto nachher = bild_pruefsummen(video);
  // An empty list is a prefix of every list, so an unreadable template would otherwise pass the
  // comparison.
  EXPECT_FALSE(vorher.empty()) << vorlage;
  // The sizes are compared first because this form of std::equal reads as many entries from
  // nachher as vorher has.
  return nachher.size() >= vorher.size() && std::equal(vorher.begin(), vorher.end(), nachher.begin());
}

// Returns the frame with the zero-based index as raw RGB, three bytes per pixel without a header.
// The backslash keeps the comma inside eq() from being read as the separator between two filters.
std::string bild_bei(const fs::path& datei, std::int64_t index) {
  const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(
      {ffmpeg::find_ffmpeg({}).string(), "-nostdin", "-v", "error", "-i", ffmpeg::ffmpeg_pfad(datei), "-vf",
       "select=eq(n\\," + std::to_string(index) + ")", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
      std::chrono::seconds(60));
  return lauf.ausgabe;
}

// Mean absolute difference per colour channel, from 0 to 255, over the rectangle from x0, y0 up to
// but not including x1, y1. Both pictures must be raw RGB with the width breite.
double unterschied(const std::string& a, const std::string& b, int breite, int x0, int y0, int x1, int y1) {
  double summe = 0;
  std::int64_t anzahl = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      for (int c = 0; c < 3; ++c) {
        // With a width of 320, the green value at x = 10, y = 2 is byte (2 * 320 + 10) * 3 + 1 =
        // 1951.
        const std::size_t i = (static_cast<std::size_t>(y) * breite + x) * 3 + c;
        // A picture that is too short gives a value far above 255, so a missing frame can't pass
        // as a similar one.
        if (i >= a.size() || i >= b.size()) return 1e9;
        // char may be signed, so the bytes are made unsigned first: 200 would otherwise count as
        // -56, and its distance to 100 would be 156 instead of 100.
        summe += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) -
                          static_cast<int>(static_cast<unsigned char>(b[i])));
        ++anzahl;
      }
    }
  }
  return anzahl ? summe / static_cast<double>(anzahl) : 0;
}

// Works out the expected sections from the request's markers and the probed source. The request
// must contain "markers", because operator[] on a const json object does not add a missing key.
szenen::SzenenObjekt erwartete_szenen(const nlohmann::json& anfrage, const fs::path& quelle, ffmpeg::ProbeCache& cache) {
  const ffmpeg::ProbeErgebnis probe = cache.quelle_fuer_schnitt(ffmpeg::find_ffmpeg({}), quelle);
  const auto rate = ffmpeg::fps_bruch(probe.fps.value_or(0));
  std::optional<std::string> gruppe;
  // A groupId that is null or not a string counts as no group.
  if (anfrage.contains("groupId") && anfrage["groupId"].is_string()) gruppe = anfrage["groupId"].get<std::string>();
  return szenen::abschnitte_aus_markern(szenen::marker_liste(anfrage["markers"]), gruppe,
                                        szenen::Bruch(rate.zaehler, rate.nenner), probe.dauer, probe.hat_ton);
}

// Adds up the frames of all sections, which gives 0 if there are none.
std::int64_t bilder_summe(const szenen::SzenenObjekt& szenen) {
  std::int64_t gesamt = 0;
  for (const auto& a : szenen.abschnitte) gesamt += a.n_bilder();
  return gesamt;
}

// Renders the first frame from start_s with the clock expression in the graph replaced by a fixed
// text, for comparison with a frame where the clock really ran. The graph is taken by value, so
// the caller's text stays as it was.
std::string bild_mit_uhrtext(const fs::path& quelle, const szenen::Bruch& start_s, std::string graph,
                             const std::string& uhr, const std::string& text, const fs::path& ordner) {
  const std::size_t stelle = graph.find(uhr);
  // Without this check a graph lacking the clock would make replace throw; this way the test gets
  // a readable failure and an empty picture.
  if (stelle == std::string::npos) {
    ADD_FAILURE() << "the graph has no such clock: " << uhr;
    return {};
  }
  graph.replace(stelle, uhr.size(), text);
  // The -ss before -i seeks in the source, and setpts then starts the time at 0 again. The graph
  // has to read its picture from [vq] and deliver it as [vout].
  const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(
      {ffmpeg::find_ffmpeg({}).string(), "-nostdin", "-v", "error", "-ss", render::bruch_text(start_s, 6), "-i",
       ffmpeg::ffmpeg_pfad(quelle), "-filter_complex", "[0:v]setpts=PTS-STARTPTS[vq];" + graph, "-map", "[vout]",
       "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
      std::chrono::seconds(60), ordner);
  EXPECT_EQ(lauf.code, 0) << lauf.fehler;
  return lauf.ausgabe;
}

void pruefe_video(const fs::path& video, std::int64_t bilder, const szenen::Bruch& fps) {
  EXPECT_EQ(bilder_zaehlen(video), bilder);
  EXPECT_EQ(ton_strom(video), "aac,48000,2");
  // The sections' PCM holds exactly this many samples; AAC fills its last
  // frame up to 1024 samples, which ffmpeg's MP4 reader does not trim again.
  const std::int64_t proben = (szenen::Bruch(bilder) * szenen::Bruch(48000) / fps).gerundet();
  // As an example, 240 frames at 30000/1001 fps last 8.008 s, which is 384384 samples; decoded
  // counts from 384384 to 385407 are accepted.
  const std::int64_t dekodiert = proben_zaehlen(video);
  EXPECT_GE(dekodiert, proben);
  EXPECT_LT(dekodiert, proben + 1024);
  const auto moov = render::finde_oberste_box(video, "moov");
  const auto mdat = render::finde_oberste_box(video, "mdat");
  // Both boxes must exist before they are dereferenced; if one is missing, the function ends here.
  ASSERT_TRUE(moov && mdat);
  // With moov in front, a player can start before it has loaded the whole file.
  EXPECT_LT(moov->anfang, mdat->anfang);
}

}  // namespace fieldreel::testhilfe

#include "ffmpeg_hilfe.hpp"

namespace fieldreel::testhilfe {

// The clips are made on the first call and kept in a static, so later callers get the same files
// and must not change them.
const Quellen& quellen() {
  static const Quellen q = [] {
    Quellen neu;
    const fs::path o = neuer_ordner("quellen");
    neu.ntsc_ton = o / "ntsc_ton.mp4";
    // The fractional rate 30000/1001 exercises exact frame arithmetic, and the 44100 Hz tone
    // differs from the 48000 Hz that pruefe_video expects. There is a key frame at least every 30
    // frames.
    medien_erzeugen({"-f", "lavfi", "-i", "color=c=gray:s=320x180:r=30000/1001:d=8", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=44100:duration=8", "-c:v", "libx264", "-preset", "ultrafast",
                     "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", neu.ntsc_ton.string()});
    neu.pal_stumm = o / "pal_stumm.mp4";
    // 100 frames at 25 fps and no sound stream, for the case of a silent source.
    medien_erzeugen({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=4", "-c:v", "libx264", "-preset",
                     "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", neu.pal_stumm.string()});
    neu.vfr_ton = o / "vfr_ton.mp4";
    // Moves each frame by up to 3 ms around its regular time, which is far less than the 33 ms
    // between frames, so their order holds. Passthrough keeps these uneven times, and the fine
    // time scale keeps them from being rounded away.
    medien_erzeugen({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=4", "-f", "lavfi", "-i",
                     "sine=frequency=300:sample_rate=48000:duration=4", "-vf",
                     "setpts='(N/30+0.003*sin(N*1.7))/TB'", "-vsync", "passthrough", "-c:v", "libx264", "-preset",
                     "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-video_track_timescale", "1000000",
                     neu.vfr_ton.string()});
    return neu;
  }();
  return q;
}

// Builds a render environment in a folder of its own, with the target and cache folders already
// created.
render::RenderUmgebung test_umgebung(const std::string& name, render::Arbeitsordner& register_) {
  const fs::path basis = neuer_ordner(name);
  render::RenderUmgebung umgebung;
  umgebung.ffmpeg = ffmpeg::find_ffmpeg({});
  umgebung.highlights_ordner = basis / "Highlights";
  umgebung.cache_ordner = basis / "cache";
  // Just the address is stored, so register_ has to live at least as long as the returned
  // environment.
  umgebung.arbeitsordner = &register_;
  fs::create_directories(umgebung.highlights_ordner);
  fs::create_directories(umgebung.cache_ordner);
  umgebung.schriften = render::SchriftQuelle::system({});
  return umgebung;
}

}  // namespace fieldreel::testhilfe
