#pragma once
// Running filter graphs of the overlay builder through the real ffmpeg on tiny
// lavfi pictures, to prove that ffmpeg accepts them and to look at what they draw.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fieldreel::testhilfe {

// A fresh folder for this test process, removed at exit.
const std::filesystem::path& ordner();
// A new empty subfolder of it (one per test, so tests may run in parallel).
std::filesystem::path neuer_ordner(const std::string& name);

struct GraphLauf {
  int code = -1;
  std::string fehler;  // ffmpeg's error output
  std::string bild;    // the first output frame as raw RGB24 bytes
  int breite = 0, hoehe = 0;  // the output frame size as ffmpeg reports it
};

// Runs `graph` (ending in [vout]) over a 1 s lavfi source `quelle` (e.g.
// "color=c=black:s=320x180:d=1:r=10") with the extra inputs, in working folder
// `cwd`, and returns the frame at `zeit_s` seconds as RGB24.
GraphLauf graph_laufen(const std::string& quelle, const std::string& graph,
                       const std::vector<std::filesystem::path>& eingaben, const std::filesystem::path& cwd,
                       double zeit_s = 0);

// Writes a small PNG of one colour (w × h) with ffmpeg; fails the test when it cannot.
void png_machen(const std::filesystem::path& ziel, int w, int h, const std::string& farbe);

// Standard Base64 with "=" padding.
std::string base64_kodiert(const std::string& bytes);

// A data address "data:image/png;base64,…" of the file's bytes.
std::string daten_adresse(const std::filesystem::path& datei);

}  // namespace fieldreel::testhilfe
