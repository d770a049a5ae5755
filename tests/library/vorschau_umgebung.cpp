/*
 * Puts a shell script where the program looks for its ffmpeg, so that a test can read back the
 * command lines that were run and can slow them down. Fixture and script share two files: the
 * script appends to the log and looks for the marker at its start. Recordings are made with the
 * real ffmpeg directly, so building test material leaves no lines in the log.
 */
#include "vorschau_umgebung.hpp"

#include <chrono>
#include <fstream>
#include <sstream>

#include "ffmpeg/ffmpeg_lauf.hpp"

namespace fieldreel::test {

void VorschauUmgebung::SetUp() {
  BibliothekUmgebung::SetUp();
  // Needed before the script is written, because this path goes into its text.
  echtes_ffmpeg_ = ffmpeg::find_ffmpeg({});
  protokoll_ = wurzel_ / "ffmpeg_aufrufe.txt";
  langsam_marke_ = wurzel_ / "langsam";
  const fs::path ordner = wurzel_ / "programm" / "ffmpeg";
  fs::create_directories(ordner);
  const fs::path huelle = ordner / "ffmpeg";
  // "$*" joins the arguments with spaces, so a call becomes one log line without the program name.
  // exec replaces the shell, so input and exit code pass straight between the caller and the real
  // ffmpeg.
  lege_an(huelle, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + protokoll_.string() + "'\n[ -e '" +
                      langsam_marke_.string() + "' ] && sleep 0.3\nexec '" + echtes_ffmpeg_.string() + "' \"$@\"\n");
  fs::permissions(huelle, fs::perms::owner_all);
}

void VorschauUmgebung::ffmpeg_erzeugen(const std::vector<std::string>& argumente) {
  std::vector<std::string> befehl{echtes_ffmpeg_.string(), "-nostdin", "-v", "error", "-y"};
  befehl.insert(befehl.end(), argumente.begin(), argumente.end());
  const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(befehl, std::chrono::seconds(60));
  ASSERT_EQ(lauf.code, 0) << lauf.fehler;
}

fs::path VorschauUmgebung::clip(const std::string& name, const ClipArt& art) {
  const fs::path ziel = videos() / name;
  const std::string dauer = std::to_string(art.dauer_s);
  std::vector<std::string> argumente{
      "-f", "lavfi", "-i",
      art.quelle + "=size=" + std::to_string(art.breite) + "x" + std::to_string(art.hoehe) + ":rate=" + art.rate +
          ":duration=" + dauer};
  if (art.mit_ton) argumente.insert(argumente.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + dauer});
  const bool roh = ziel.extension() == ".avi";
  // An explicit -map turns off ffmpeg's own choice of streams, so the inputs are mapped by number:
  // with sound the title picture is input 2, without sound it is input 1.
  if (art.mit_titelbild) {
    const fs::path titel = wurzel_ / "titel.jpg";
    ffmpeg_erzeugen({"-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1", titel.string()});
    argumente.insert(argumente.end(), {"-i", titel.string(), "-map", "0"});
    if (art.mit_ton) argumente.insert(argumente.end(), {"-map", "1"});
    argumente.insert(argumente.end(), {"-map", art.mit_ton ? "2" : "1", "-c:v:1", "copy", "-disposition:v:1",
                                       "attached_pic"});
  }
  if (roh) {
    argumente.insert(argumente.end(), {"-c:v:0", "rawvideo", "-pix_fmt", "yuv420p"});
  } else {
    argumente.insert(argumente.end(), {"-c:v:0", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  }
  if (art.mit_ton) argumente.insert(argumente.end(), {"-c:a", roh ? "pcm_s16le" : "aac"});
  argumente.push_back("file:" + ziel.string());
  ffmpeg_erzeugen(argumente);
  return ziel;
}

std::vector<std::string> VorschauUmgebung::aufrufe() const {
  std::vector<std::string> zeilen;
  // Before the first call there is no log; the stream then fails to open and the list stays empty.
  std::ifstream datei(protokoll_);
  for (std::string zeile; std::getline(datei, zeile);) zeilen.push_back(zeile);
  return zeilen;
}

void VorschauUmgebung::langsam(bool ja) {
  if (ja) {
    lege_an(langsam_marke_);
  } else {
    fs::remove(langsam_marke_);
  }
}

bool ist_jpeg(const std::string& bytes) {
  // The casts matter where char is signed: 0xFF would otherwise compare as -1.
  return bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[bytes.size() - 2]) == 0xFF &&
         static_cast<unsigned char>(bytes[bytes.size() - 1]) == 0xD9;
}

}  // namespace fieldreel::test
