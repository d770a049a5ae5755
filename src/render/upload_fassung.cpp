/*
 * Turns a recording into its upload version in one blocking run. upload_fassung probes the source,
 * picks a free name, lets fassung_plan choose between repacking and encoding, runs ffmpeg into a
 * working file and renames that file at the end. Once ffmpeg has been started, each failure path
 * tries to remove the working file before it throws. ist_fassung_arbeitsname recognises such
 * working names afterwards.
 */
#include "render/upload_fassung.hpp"

#include <cerrno>
#include <numeric>
#include <system_error>

#include "common/dateinamen.hpp"
#include "common/text.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "platform/datei.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view HD_ENDUNG = "_HD";

// A missing height, codec, frame rate or bit rate makes this false. For p5 the limits are 720
// lines, 30.01 frames per second and 3850 kbit/s. Sound plays no part, since fassung_plan can
// encode it alone while the picture is copied.
bool passt_ohne_neukodierung(const ffmpeg::ProbeErgebnis& probe, const UploadProfil& profil) {
  return probe.hoehe && *probe.hoehe <= profil.hoehe && probe.video_codec == "h264" && probe.fps &&
         *probe.fps <= profil.fps_max + FPS_SPIELRAUM && probe.bitrate_kbps &&
         static_cast<double>(*probe.bitrate_kbps) <= BITRATE_SPIELRAUM * profil.maxrate_kbps;
}

std::string bruch_text(const ffmpeg::Bruch& bruch) {
  if (bruch.nenner == 1) return std::to_string(bruch.zaehler);
  return std::to_string(bruch.zaehler) + "/" + std::to_string(bruch.nenner);
}

void arbeitsdatei_entfernen(const fs::path& arbeitsdatei) {
  // A failed removal is swallowed so that the caller still reports the failure that led here.
  std::error_code ignoriert;
  fs::remove(arbeitsdatei, ignoriert);
}

// The code is chosen from the text alone, so callers must include the underlying error message for
// a full disk to be recognised.
[[noreturn]] void fehlschlagen(const std::string& text) {
  throw ffmpeg::RenderFehler(ffmpeg::platte_voll(text) ? CODE_PLATZ : CODE_FASSUNG_FEHLER, text);
}

}  // namespace

const UploadProfil* upload_profil(std::string_view name) {
  for (const UploadProfil& profil : UPLOAD_PROFILE)
    if (profil.name == name) return &profil;
  return nullptr;
}

std::optional<ffmpeg::Bruch> verringerte_bildrate(double fps, double fps_max) {
  const double grenze = fps_max + FPS_SPIELRAUM;
  // Written as a negation so that a NaN rate also counts as needing no reduction.
  if (!(fps > grenze)) return std::nullopt;
  const ffmpeg::Bruch genau = ffmpeg::fps_bruch(fps);
  // Example: 120 frames per second against 30.01 tries 60, 40 and 30, so the divisor is 4. For
  // 60000/1001 the divisor 2 gives 60000/2002, reduced below to 30000/1001.
  std::int64_t teiler = 2;
  while (static_cast<double>(genau.zaehler) / static_cast<double>(genau.nenner * teiler) > grenze) ++teiler;
  const std::int64_t nenner = genau.nenner * teiler;
  const std::int64_t gemeinsam = std::gcd(genau.zaehler, nenner);
  return ffmpeg::Bruch{genau.zaehler / gemeinsam, nenner / gemeinsam};
}

FassungPlan fassung_plan(const fs::path& ffmpeg, const fs::path& quelle, const fs::path& arbeitsdatei,
                         const ffmpeg::ProbeErgebnis& probe, const UploadProfil& profil) {
  FassungPlan plan;
  plan.befehl = {ffmpeg.string(), "-y", "-i", ffmpeg::ffmpeg_pfad(quelle)};
  auto& b = plan.befehl;
  if (passt_ohne_neukodierung(probe, profil)) {
    plan.umgepackt = true;
    plan.hoehe = probe.hoehe;
    // The question mark makes sound optional, so a recording without any does not fail.
    b.insert(b.end(), {"-map", "0:v:0", "-map", "0:a?", "-dn", "-c:v", "copy"});
    if (probe.ton_codec == "aac") {
      b.insert(b.end(), {"-c:a", "copy"});
    } else {
      b.insert(b.end(), {"-c:a", "aac", "-b:a", std::string(profil.audio)});
    }
    b.insert(b.end(), {"-movflags", "+faststart"});
  } else {
    int hoehe = profil.hoehe;
    // Never scales up, and rounds down to an even number because yuv420p needs one: 575 lines
    // become 574. The -2 in the filter keeps the aspect ratio with an even width.
    if (probe.hoehe) hoehe = std::min(profil.hoehe, *probe.hoehe / 2 * 2);
    plan.hoehe = hoehe;
    std::string filter = "scale=-2:" + std::to_string(hoehe);
    if (probe.fps) {
      if (const auto rate = verringerte_bildrate(*probe.fps, profil.fps_max)) filter += ",fps=" + bruch_text(*rate);
    }
    // Without a map ffmpeg picks the largest video stream, which need not be the camera's.
    b.insert(b.end(), {"-map", "0:v:0", "-map", "0:a?", "-vf", filter, "-c:v", "libx264", "-profile:v", "high",
                       "-preset", std::string(profil.preset), "-crf", std::to_string(profil.crf), "-maxrate",
                       std::string(profil.maxrate), "-bufsize", std::string(profil.bufsize), "-pix_fmt", "yuv420p",
                       // Carries the camera's per-frame user data (its telemetry) into the new stream.
                       "-udu_sei", "1", "-movflags", "+faststart", "-c:a", "aac", "-b:a", std::string(profil.audio),
                       "-ac", "2"});
  }
  // Progress goes to standard output; the working file must come last, as ffmpeg applies the
  // options before a file name to that file.
  b.insert(b.end(), {"-progress", "pipe:1", "-nostats", ffmpeg::ffmpeg_pfad(arbeitsdatei)});
  return plan;
}

std::string fassung_name(const fs::path& ordner, const std::string& stamm) {
  std::string name = stamm + std::string(HD_ENDUNG) + ".mp4";
  // This only looks and reserves nothing; a file created later under the name is caught by the
  // final rename.
  for (int n = 2; fs::exists(ordner / name); ++n) name = stamm + std::string(HD_ENDUNG) + " (" + std::to_string(n) + ").mp4";
  return name;
}

bool ist_fassung_arbeitsname(std::string_view name, std::string_view stamm) {
  const std::string kopf = klein(std::string(DOWNSCALE_ARBEITS_PRAEFIX) + std::string(stamm) + std::string(HD_ENDUNG));
  const std::string klein_name = klein(name);
  if (!klein_name.starts_with(kopf) || !klein_name.ends_with(".mp4")) return false;
  std::string_view mitte(klein_name);
  // The prefix ends in "_hd" and cannot overlap ".mp4", so the length never falls below zero. What
  // remains is empty or the number part, such as " (2)".
  mitte = mitte.substr(kopf.size(), mitte.size() - kopf.size() - 4);
  if (mitte.empty()) return true;
  // Four characters are the shortest number part, so " ()" without a digit is rejected.
  if (mitte.size() < 4 || !mitte.starts_with(" (") || !mitte.ends_with(")")) return false;
  const std::string_view ziffern = mitte.substr(2, mitte.size() - 3);
  for (char zeichen : ziffern)
    if (!ist_ziffer(zeichen)) return false;
  return true;
}

FassungErgebnis upload_fassung(const fs::path& ffmpeg, ffmpeg::ProbeCache& proben, const fs::path& quelle,
                               const fs::path& ordner, const UploadProfil& profil,
                               const ProzentMeldung& bei_fortschritt, const platform::Abbruch& abbruch,
                               platform::Prioritaet prioritaet) {
  ffmpeg::ProbeErgebnis probe;
  try {
    probe = proben.probe_quelle(ffmpeg, quelle);
  } catch (const std::exception& fehler) {
    throw ffmpeg::RenderFehler(CODE_FASSUNG_FEHLER, fehler.what());
  }
  const std::string name = fassung_name(ordner, quelle.stem().string());
  const fs::path ziel = ordner / name;
  // The working file lies in the target folder, so the final rename stays within one directory.
  const fs::path arbeitsdatei = ordner / (std::string(DOWNSCALE_ARBEITS_PRAEFIX) + name);
  FassungPlan plan = fassung_plan(ffmpeg, quelle, arbeitsdatei, probe, profil);

  ffmpeg::FfmpegAuftrag auftrag;
  auftrag.befehl = std::move(plan.befehl);
  auftrag.dauer_s = probe.dauer;
  // The run reports a fraction, the caller expects percent. Capturing by reference is enough
  // because ffmpeg_mit_fortschritt returns before this function does.
  if (bei_fortschritt) auftrag.bei_fortschritt = [&](double anteil) { bei_fortschritt(anteil * 100.0); };
  auftrag.abbruch = abbruch;
  auftrag.prioritaet = prioritaet;
  ffmpeg::LaufErgebnis lauf;
  try {
    lauf = ffmpeg::ffmpeg_mit_fortschritt(auftrag);
  } catch (...) {
    arbeitsdatei_entfernen(arbeitsdatei);
    throw;
  }
  // The cancel request is asked for once more, so one that arrives as ffmpeg finishes still
  // discards the result.
  if (lauf.abgebrochen || (abbruch && abbruch())) {
    arbeitsdatei_entfernen(arbeitsdatei);
    throw ffmpeg::RenderFehler(ffmpeg::CODE_ABGEBROCHEN, ffmpeg::ABGEBROCHEN_TEXT);
  }
  if (lauf.code != 0) {
    arbeitsdatei_entfernen(arbeitsdatei);
    // The end of ffmpeg's error output goes into the text, from which fehlschlagen tells a full
    // disk from other failures.
    fehlschlagen("ffmpeg-Fehler (Code " + std::to_string(lauf.code) + "): " + ffmpeg::fehler_ende(lauf.stderr_text));
  }
  // Never over a file that appeared under the name meanwhile (a copy made by hand).
  if (const std::error_code fehler = platform::umbenennen_ohne_ersetzen(arbeitsdatei, ziel)) {
    arbeitsdatei_entfernen(arbeitsdatei);
    fehlschlagen("Upload-Fassung nicht abgelegt: " + fehler.message());
  }
  platform::Dateizeiten zeiten;
  // The times are copied only after the rename, and an error here is ignored: the version is
  // complete without them.
  if (!platform::lies_dateizeiten(quelle, zeiten)) (void)platform::setze_dateizeiten(ziel, zeiten);
  return FassungErgebnis{name, plan.umgepackt, plan.hoehe, std::string(profil.name)};
}

}  // namespace fieldreel::render
