#pragma once
// Making small test recordings with ffmpeg and measuring rendered files:
// frame counts, decoded sound samples, stream facts and single frames as RGB,
// and the checks every finished highlight video must pass.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ffmpeg/quellen_probe.hpp"
#include "render/einzel_render.hpp"
#include "scenes/szenen_objekt.hpp"

namespace fieldreel::testhilfe {

// Runs ffmpeg with these arguments (after -v error -y); fails the test when it fails.
void medien_erzeugen(const std::vector<std::string>& argumente);
// Decoded video frames of the first video stream (ffprobe -count_frames).
std::int64_t bilder_zaehlen(const std::filesystem::path& datei);
// Decoded sound samples of the first audio stream as 48 kHz stereo; -1 without sound.
std::int64_t proben_zaehlen(const std::filesystem::path& datei);
// Samples of the first audio stream when it is raw PCM (bytes copied, not decoded).
std::int64_t pcm_proben_zaehlen(const std::filesystem::path& datei);
// "codec,rate,channels" of the first audio stream, e.g. "aac,48000,2".
std::string ton_strom(const std::filesystem::path& datei);
// The container's duration of the first stream of a kind ("v" or "a") in
// seconds, as a player sees it (edit lists applied); -1 without such a stream.
double strom_dauer_s(const std::filesystem::path& datei, const std::string& art);
// The framemd5 checksum of every decoded frame of the first video stream, in order.
std::vector<std::string> bild_pruefsummen(const std::filesystem::path& datei);
// Whether the video's first frames decode exactly to all frames of vorlage:
// only a join by copying keeps them.
bool beginnt_mit_bildern_von(const std::filesystem::path& video, const std::filesystem::path& vorlage);
// Frame `index` (counted from 0) of the file as RGB24.
std::string bild_bei(const std::filesystem::path& datei, std::int64_t index);
// Mean absolute difference of two RGB24 frames of width `breite` inside a rectangle.
double unterschied(const std::string& a, const std::string& b, int breite, int x0, int y0, int x1, int y1);

// The first frame (RGB24) of the overlay graph `graph` (from "[vq]" to
// "[vout]") over the recording from `start_s` on, with the clock expression
// `uhr` of the graph replaced by the fixed drawtext text `text` ("45\\:00"):
// what the render's frame must look like when its clock reads that text. Runs
// in `ordner` (where the graph's files lie); fails the test when ffmpeg fails.
std::string bild_mit_uhrtext(const std::filesystem::path& quelle, const szenen::Bruch& start_s, std::string graph,
                             const std::string& uhr, const std::string& text, const std::filesystem::path& ordner);

// The scenes object that the frame-accurate render builds for the request's
// markers and group on this recording (probed through the cache as it does).
szenen::SzenenObjekt erwartete_szenen(const nlohmann::json& anfrage, const std::filesystem::path& quelle,
                                      ffmpeg::ProbeCache& cache);
// The sum of the sections' frame counts.
std::int64_t bilder_summe(const szenen::SzenenObjekt& szenen);
// A finished highlight video: exactly `bilder` frames, a 48 kHz stereo AAC track
// with the samples of those frames at `fps` (AAC fills its last frame up to 1024
// samples), and the moov box before mdat. Reports failures to the running test.
void pruefe_video(const std::filesystem::path& video, std::int64_t bilder, const szenen::Bruch& fps);

}  // namespace fieldreel::testhilfe

namespace fieldreel::testhilfe {

// A render environment in the new test folder `name`: the ffmpeg on PATH, its
// own "Highlights" and "cache" folders (made), working folders registered in
// `register_`, the system fonts.
render::RenderUmgebung test_umgebung(const std::string& name, render::Arbeitsordner& register_);

// The recordings of the render tests, made once per test process.
struct Quellen {
  std::filesystem::path ntsc_ton;   // 320x180 plain grey, 30000/1001 fps, 8 s, AAC sound
  std::filesystem::path pal_stumm;  // 320x180 test picture, 25 fps, 4 s, no sound
  std::filesystem::path vfr_ton;    // 160x120, ~30 fps with jittering timestamps, 4 s, AAC sound
};
const Quellen& quellen();

}  // namespace fieldreel::testhilfe
