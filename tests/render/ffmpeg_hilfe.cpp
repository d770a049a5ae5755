/*
 * Runs filter graphs through the real ffmpeg for the render tests and prepares the pictures they
 * need. A graph run hands back one raw frame together with the exit code and error text, and reads
 * the frame's size from that text. Generated PNG files can be read back and embedded as base64
 * data addresses.
 */
#include "ffmpeg_hilfe.hpp"

#include <chrono>
#include <regex>

#include "clips.hpp"
#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "render_medien.hpp"

namespace fieldreel::testhilfe {

namespace fs = std::filesystem;

// Packs three bytes into 24 bits and writes them as four characters of 6 bits: "Man" becomes
// "TWFu". A rest of one or two bytes is padded, so "M" gives "TQ==" and "Ma" gives "TWE=". The
// casts to unsigned char keep bytes from 0x80 up from being sign-extended into the neighbouring
// bits.
std::string base64_kodiert(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) text += alphabet[(v >> s) & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += alphabet[(v >> 18) & 63];
    text += alphabet[(v >> 12) & 63];
    text += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

const fs::path& ordner() { return testclips::ordner(); }

// Clears what an earlier run left under this name, so tests need distinct names.
fs::path neuer_ordner(const std::string& name) {
  const fs::path pfad = ordner() / name;
  fs::remove_all(pfad);
  fs::create_directories(pfad);
  return pfad;
}

// The lavfi source is input 0 and the files follow from 1; the graph must name its result [vout].
// Since -ss stands after the inputs, it skips output frames up to zeit_s instead of seeking in a
// source.
GraphLauf graph_laufen(const std::string& quelle, const std::string& graph, const std::vector<fs::path>& eingaben,
                       const fs::path& cwd, double zeit_s) {
  std::vector<std::string> cmd = {ffmpeg::find_ffmpeg({}).string(), "-nostdin", "-hide_banner", "-y", "-f", "lavfi",
                                  "-i", quelle};
  for (const fs::path& eingang : eingaben) {
    cmd.push_back("-i");
    cmd.push_back(ffmpeg::ffmpeg_pfad(eingang));
  }
  cmd.insert(cmd.end(), {"-filter_complex", graph, "-map", "[vout]", "-ss", zahl_text(zeit_s, 3), "-frames:v", "1",
                         "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(cmd, std::chrono::seconds(60), cwd);
  GraphLauf ergebnis;
  ergebnis.code = lauf.code;
  ergebnis.fehler = lauf.fehler;
  ergebnis.bild = lauf.ausgabe;
  // The output stream line: "Stream #0:0: Video: rawvideo (RGB[24] / 0x18424752), rgb24, 642x360, …"
  static const std::regex groesse(R"(Output #0[\s\S]*?Video: rawvideo[^\n]*?, (\d+)x(\d+))");
  std::smatch treffer;
  // The search begins at the output section, so an input's size is not picked up. Without a match,
  // width and height keep their initial values.
  if (std::regex_search(lauf.fehler, treffer, groesse)) {
    ergebnis.breite = std::stoi(treffer[1]);
    ergebnis.hoehe = std::stoi(treffer[2]);
  }
  return ergebnis;
}

void png_machen(const fs::path& ziel, int w, int h, const std::string& farbe) {
  medien_erzeugen({"-f", "lavfi", "-i", "color=c=" + farbe + ":s=" + std::to_string(w) + "x" + std::to_string(h),
                   "-frames:v", "1", ffmpeg::ffmpeg_pfad(ziel)});
}

std::string daten_adresse(const fs::path& datei) {
  return "data:image/png;base64," + base64_kodiert(datei_lesen(datei.string()).value_or(""));
}

}  // namespace fieldreel::testhilfe
