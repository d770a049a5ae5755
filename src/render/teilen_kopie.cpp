/*
 * Makes an MP4 copy of a clip in a given folder, either by repacking its streams or by encoding it
 * anew. teilen_kopie probes the source, lets teilen_kodieren choose the way and has ffmpeg write
 * to a work file. Only a finished work file is renamed to the final name, and a failure or abort
 * removes it.
 */
#include "render/teilen_kopie.hpp"

#include <system_error>

#include "common/datei.hpp"
#include "common/pfad.hpp"
#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;
using ffmpeg::RenderFehler;

namespace {

// Whether ziel names the same file as quelle, also through links or another spelling.
bool ist_dieselbe_datei(const fs::path& quelle, const fs::path& ziel) {
  std::error_code fehler;
  // A target that does not exist yet cannot be confirmed as equivalent; the normalised paths then
  // decide.
  if (fs::equivalent(quelle, ziel, fehler)) return true;
  return normal_absolut(quelle) == normal_absolut(ziel);
}

}  // namespace

// An unknown height does not force encoding: the ending alone then decides, so "a.MP4" is repacked
// and "a.mov" encoded.
bool teilen_kodieren(const fs::path& quelle, const std::optional<ffmpeg::ProbeErgebnis>& probe) {
  if (probe && probe->hoehe && *probe->hoehe > TEILEN_MAX_HOEHE) return true;
  return klein(quelle.extension().string()) != ".mp4";
}

std::vector<std::string> teilen_kodieren_befehl(const fs::path& ffmpeg, const fs::path& quelle, bool ton_ist_aac,
                                                const fs::path& ziel) {
  // The "?" makes sound optional, so a silent clip does not fail. The height is capped without
  // enlarging, and -2 derives an even width, which yuv420p needs: 3840 × 2160 becomes 1920 × 1080.
  // The inner quotes keep the comma from ending the filter.
  std::vector<std::string> cmd = {ffmpeg.string(), "-y", "-i", ffmpeg::ffmpeg_pfad(quelle), "-map", "0:v:0", "-map",
                                  "0:a?", "-map_metadata", "0", "-vf", "scale=-2:'min(1080,ih)'", "-c:v", "libx264",
                                  "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p", "-movflags",
                                  "+faststart"};
  // Copying AAC spares the sound a second lossy encoding.
  if (ton_ist_aac) cmd.insert(cmd.end(), {"-c:a", "copy"});
  else cmd.insert(cmd.end(), {"-c:a", "aac", "-b:a", "192k"});
  // ffmpeg applies options to the output that follows them, so the target has to stay last.
  cmd.insert(cmd.end(), {"-progress", "pipe:1", "-nostats", ffmpeg::ffmpeg_pfad(ziel)});
  return cmd;
}

std::vector<std::string> teilen_umpacken_befehl(const fs::path& ffmpeg, const fs::path& quelle, const fs::path& ziel) {
  return {ffmpeg.string(), "-y", "-i", ffmpeg::ffmpeg_pfad(quelle), "-map", "0:v:0", "-map", "0:a?", "-dn", "-c",
          "copy", "-movflags", "+faststart", ffmpeg::ffmpeg_pfad(ziel)};
}

fs::path teilen_kopie(const fs::path& ffmpeg, ffmpeg::ProbeCache& proben, const fs::path& quelle,
                      const fs::path& ordner, const Rueckmeldung& rueckmeldung) {
  const std::string name = quelle.stem().string() + ".mp4";
  const fs::path ziel = ordner / name;
  // Must come before any writing: the final rename would replace the source.
  if (ist_dieselbe_datei(quelle, ziel)) throw RenderFehler(ffmpeg::CODE_RENDER_FEHLER, TEILEN_AUF_QUELLE_TEXT);

  std::optional<ffmpeg::ProbeErgebnis> probe;
  try {
    probe = proben.probe_quelle(ffmpeg, quelle);
  } catch (const RenderFehler&) {
    // A failed probe is not fatal. Without it the ending decides, the duration stays unknown and
    // sound is encoded when the video is.
    probe.reset();
  }
  // Lying in the target folder, the work file can be renamed within one file system. It keeps the
  // .mp4 ending, from which ffmpeg picks the container.
  const fs::path arbeitsdatei = ordner / (std::string(TEILEN_ARBEITS_PRAEFIX) + name);
  try {
    if (teilen_kodieren(quelle, probe)) {
      const bool aac = probe && probe->ton_codec == "aac";
      ffmpeg::run_ffmpeg({.befehl = teilen_kodieren_befehl(ffmpeg, quelle, aac, arbeitsdatei),
                          .dauer_s = probe ? probe->dauer : std::nullopt,
                          .bei_fortschritt =
                              [&](double anteil) {
                                // The share is passed on as a percentage, 0.5 as 50.
                                if (rueckmeldung.fortschritt) rueckmeldung.fortschritt(anteil * 100);
                              },
                          .abbruch = rueckmeldung.abbruch});
    } else {
      ffmpeg::run_ffmpeg({.befehl = teilen_umpacken_befehl(ffmpeg, quelle, arbeitsdatei), .abbruch = rueckmeldung.abbruch});
    }
    fs::rename(arbeitsdatei, ziel);
  } catch (...) {
    std::error_code ignoriert;
    // The error_code overload keeps a failed removal from replacing the exception that is
    // rethrown.
    fs::remove(arbeitsdatei, ignoriert);
    throw;
  }
  ordner_syncen(ordner);
  return ziel;
}

}  // namespace fieldreel::render
