/*
 * Turns section names, frame counts and paths into the text of an ffmpeg concat list and into the
 * argument vector that reads it. The list text has to be stored at the path later passed as
 * `liste` before the command runs. Arguments are separate strings, so only names inside the list
 * need quoting.
 */
#include "render/verbinden.hpp"

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "render/abschnitt_befehl.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

std::string concat_name(const std::string& name) {
  std::string text;
  for (const char zeichen : name) {
    // A backslash does not escape inside single quotes, so the quote is closed, an escaped '
    // written and the quote reopened: it's becomes it'\''s.
    if (zeichen == '\'') text += "'\\''";
    else text += zeichen;
  }
  return text;
}

std::string concat_liste_text(const std::vector<ListenEintrag>& eintraege, const szenen::Bruch& fps) {
  std::string text = "ffconcat version 1.0\n";
  for (const ListenEintrag& eintrag : eintraege) {
    text += "file '" + concat_name(eintrag.name) + "'\n";
    // The division is exact: 90 frames at 30000/1001 give 3.003 s. A rate of 0 throws
    // SzenenFehler.
    text += "duration " + bruch_text(szenen::Bruch(eintrag.n_bilder) / fps, 6) + "\n";
  }
  return text;
}

std::vector<std::string> abschluss_befehl_ohne_musik(const fs::path& ffmpeg, const fs::path& liste,
                                                     const fs::path& ziel) {
  // Without a sound stream in the list, -map 0:a makes ffmpeg fail.
  return {ffmpeg.string(), "-y",     "-f",     "concat", "-safe",      "0",           "-i",
          ffmpeg::ffmpeg_pfad(liste), "-map", "0:v",   "-map",   "0:a",        "-c:v",        "copy",
          "-c:a",            "aac",    "-b:a",  "192k",   "-movflags",  "+faststart",  "-progress",
          "pipe:1",          "-nostats", ffmpeg::ffmpeg_pfad(ziel)};
}

std::string alte_liste_text(const std::vector<fs::path>& segmente) {
  std::string text;
  for (const fs::path& segment : segmente) text += "file '" + concat_name(ffmpeg::ffmpeg_pfad(segment)) + "'\n";
  return text;
}

std::vector<std::string> alter_verbinden_befehl(const fs::path& ffmpeg, const fs::path& liste, const fs::path& ziel) {
  // Copying needs segments that share codecs and stream parameters.
  return {ffmpeg.string(), "-y", "-f", "concat", "-safe", "0", "-i", ffmpeg::ffmpeg_pfad(liste), "-c", "copy",
          "-movflags", "+faststart", ffmpeg::ffmpeg_pfad(ziel)};
}

}  // namespace fieldreel::render
