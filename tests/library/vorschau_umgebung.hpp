#pragma once
// Test fixture of previews and metadata: the library fixture plus an ffmpeg in
// the program folder that writes each of its command lines to a log and then
// runs the real ffmpeg, and tiny recordings made with lavfi sources.

#include <string>
#include <vector>

#include "bibliothek_umgebung.hpp"

namespace fieldreel::test {

// What a test recording looks like.
struct ClipArt {
  std::string rate = "25";  // lavfi rate text ("30000/1001")
  bool mit_ton = true;
  bool mit_titelbild = false;
  double dauer_s = 4.0;
  std::string quelle = "testsrc2";  // lavfi picture source
  int breite = 320, hoehe = 240;
};

class VorschauUmgebung : public BibliothekUmgebung {
 protected:
  void SetUp() override;

  // Makes a recording in the video folder (an MP4 with H.264 unless the name
  // ends in ".avi", which gets raw frames: equal sizes for equal frame counts).
  fs::path clip(const std::string& name, const ClipArt& art = {});
  // Runs the real ffmpeg with these arguments after "-v error -y"; fails the test on failure.
  void ffmpeg_erzeugen(const std::vector<std::string>& argumente);
  // The command lines the program's ffmpeg was started with, in order.
  std::vector<std::string> aufrufe() const;
  // Whether the program's ffmpeg waits 0.3 s before it starts (so that parallel requests overlap).
  void langsam(bool ja);
  fs::path vorschau() const { return orte_->get_vorschau_dir(); }

  fs::path echtes_ffmpeg_;
  fs::path protokoll_;
  fs::path langsam_marke_;
};

// Whether the bytes are a whole JPEG (SOI at the start, EOI at the end).
bool ist_jpeg(const std::string& bytes);

}  // namespace fieldreel::test
