/*
 * Locates the ffmpeg program, runs it in short or long calls and turns its output into results,
 * progress or error texts. Each run fills a ProzessAuftrag and hands it to prozess_ausfuehren; the
 * two short calls share kurz_ausfuehren, which throws on a timeout or a failed start. The long run
 * reads progress lines from standard output while it lasts and returns cancellation and exit codes
 * as data. run_ffmpeg is the layer that makes exceptions of those, with the message built by
 * exit_fehler_text from the filtered tail of the error output.
 */
#include "ffmpeg/ffmpeg_lauf.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <system_error>

#include <unistd.h>

#include "common/protokoll.hpp"
#include "common/text.hpp"

namespace fieldreel::ffmpeg {
namespace fs = std::filesystem;

namespace {

// ffmpeg's version header: "ffmpeg version …", "  built with …",
// "  configuration: …" and "  libavutil      57. 28.100 / 57. 28.100".
bool ist_kopfzeile(std::string_view zeile) {
  if (zeile.starts_with("ffmpeg version ") || zeile.starts_with("  built with ") ||
      zeile.starts_with("  configuration:"))
    return true;
  if (!zeile.starts_with("  lib")) return false;
  // What follows "  lib" must be a lower-case name, a blank, and then only version characters with
  // " / " among them. An ordinary message beginning "  libx264" fails here, since a digit instead
  // of a blank ends its letters.
  std::string_view rest = zeile.substr(5);
  const std::size_t name_ende = rest.find_first_not_of("abcdefghijklmnopqrstuvwxyz");
  if (name_ende == 0 || name_ende == std::string_view::npos || rest[name_ende] != ' ') return false;
  rest.remove_prefix(name_ende);
  return rest.find(" / ") != std::string_view::npos && rest.find_first_not_of(" ./0123456789") == std::string_view::npos;
}

bool ist_ausfuehrbar(const fs::path& pfad) {
  std::error_code fehler;
  // The regular-file test is needed because directories usually carry the execute bit too. The
  // error_code overload makes an unreadable path count as absent instead of throwing.
  return fs::is_regular_file(pfad, fehler) && ::access(pfad.c_str(), X_OK) == 0;
}

}  // namespace

fs::path find_ffmpeg(const fs::path& base_path) {
  fs::path eigenes = base_path / "ffmpeg" / "ffmpeg";
  // An empty base path would turn the candidate into one relative to the working folder, so it is
  // passed over.
  if (!base_path.empty() && ist_ausfuehrbar(eigenes)) return eigenes;
  if (const char* suchpfad = std::getenv("PATH")) {
    std::string_view rest = suchpfad;
    while (!rest.empty()) {
      auto trenner = rest.find(':');
      std::string_view ordner = rest.substr(0, trenner);
      // By convention an empty PATH entry means the current folder; it is skipped, so no ffmpeg is
      // picked up from there.
      if (!ordner.empty()) {
        fs::path kandidat = fs::path(std::string(ordner)) / "ffmpeg";
        if (ist_ausfuehrbar(kandidat)) return kandidat;
      }
      if (trenner == std::string_view::npos) break;
      rest.remove_prefix(trenner + 1);
    }
  }
  throw std::runtime_error("ffmpeg wurde nicht gefunden (weder im App-Ordner noch im PATH).");
}

std::string ffmpeg_pfad(const fs::path& pfad) {
  std::error_code fehler;
  fs::path absolut = fs::absolute(pfad, fehler);
  // When the absolute form cannot be formed, the path goes on as given and may stay relative.
  if (fehler) absolut = pfad;
  return absolut.lexically_normal().string();
}

std::string text_ende(std::string_view text, std::size_t zeichen) {
  return std::string(letzte_zeichen_utf8(text, zeichen));
}

std::string fehler_ende(std::string_view fehlerausgabe, std::size_t zeichen) {
  // Header lines are dropped before the tail is cut, otherwise they would use up part of the
  // character budget.
  std::string ohne_kopf;
  ohne_kopf.reserve(fehlerausgabe.size());
  while (!fehlerausgabe.empty()) {
    const std::size_t ende = fehlerausgabe.find('\n');
    const std::size_t laenge = ende == std::string_view::npos ? fehlerausgabe.size() : ende + 1;
    const std::string_view zeile = fehlerausgabe.substr(0, laenge);
    // Line ends are stripped only for the comparison; the line is appended with them.
    std::string_view inhalt = zeile;
    while (!inhalt.empty() && (inhalt.back() == '\n' || inhalt.back() == '\r')) inhalt.remove_suffix(1);
    if (!ist_kopfzeile(inhalt)) ohne_kopf += zeile;
    fehlerausgabe.remove_prefix(laenge);
  }
  std::string ende = text_ende(ohne_kopf, zeichen);
  // A tail that was cut starts at the next whole line, so the coach never reads
  // the end of a line whose start is missing; a single overlong line stays cut.
  if (ende.size() < ohne_kopf.size()) {
    // A tail "ror\nConversion failed!\n" becomes "Conversion failed!\n". The second condition
    // keeps a tail whose only line break is its last character, which would otherwise be erased to
    // nothing.
    const std::size_t umbruch = ende.find('\n');
    if (umbruch != std::string::npos && umbruch + 1 < ende.size()) ende.erase(0, umbruch + 1);
  }
  return ende;
}

namespace {

// Only a timeout and a failed start throw. An ordinary end passes its exit code on, even a
// non-zero one, so callers must check it; an end of another kind gives -1. Standard output stays
// raw bytes, as it may be binary.
FfmpegAusgabe kurz_ausfuehren(const platform::ProzessAuftrag& auftrag) {
  platform::ProzessErgebnis lauf = prozess_ausfuehren(auftrag);
  if (lauf.ende == platform::ProzessEnde::zeitlimit) throw RenderFehler(CODE_RENDER_FEHLER, "ffmpeg antwortet nicht");
  if (lauf.ende == platform::ProzessEnde::nicht_gestartet)
    throw RenderFehler(CODE_RENDER_FEHLER, "ffmpeg konnte nicht gestartet werden: " + lauf.startfehler);
  return FfmpegAusgabe{lauf.ende == platform::ProzessEnde::beendet ? lauf.exit_code : -1, std::move(lauf.ausgabe),
                       utf8_ersetzen(lauf.fehlerausgabe)};
}

}  // namespace

FfmpegAusgabe ffmpeg_ausgabe(const std::vector<std::string>& cmd, std::chrono::milliseconds timeout,
                             const fs::path& cwd) {
  platform::ProzessAuftrag auftrag;
  auftrag.argumente = cmd;
  auftrag.arbeitsordner = cwd;
  auftrag.stdout_ziel = platform::Ausgabe::auffangen;
  auftrag.stderr_ziel = platform::Ausgabe::auffangen;
  auftrag.zeitlimit = timeout;
  return kurz_ausfuehren(auftrag);
}

FfmpegAusgabe ffmpeg_bloecke(const std::vector<std::string>& cmd, std::chrono::milliseconds timeout,
                             const std::function<void(std::string_view block)>& bei_block) {
  platform::ProzessAuftrag auftrag;
  auftrag.argumente = cmd;
  auftrag.stdout_ziel = platform::Ausgabe::bloecke;
  auftrag.bei_block = bei_block;
  auftrag.stderr_ziel = platform::Ausgabe::auffangen;
  auftrag.zeitlimit = timeout;
  return kurz_ausfuehren(auftrag);
}

std::optional<double> fortschritt_aus_zeile(std::string_view zeile, double dauer_s) {
  constexpr std::string_view schluessel = "out_time_us=";
  // Written as !(dauer_s > 0) so that NaN is refused along with 0 and negative lengths before the
  // division below.
  if (zeile.substr(0, schluessel.size()) != schluessel || !(dauer_s > 0)) return std::nullopt;
  std::string_view wert = trimmen(zeile.substr(schluessel.size()));
  if (!wert.empty() && wert.front() == '+') wert.remove_prefix(1);
  const std::optional<std::int64_t> mikro = lies_i64(wert);
  if (!mikro) return std::nullopt;
  // "out_time_us=2500000" in a run of 10 s gives 2.5 / 10 = 0.25; a negative time is clamped to 0.
  double anteil = static_cast<double>(*mikro) / 1'000'000.0 / dauer_s;
  return std::clamp(anteil, 0.0, 1.0);
}

LaufErgebnis ffmpeg_mit_fortschritt(const FfmpegAuftrag& ffmpeg) {
  platform::ProzessAuftrag auftrag;
  auftrag.argumente = ffmpeg.befehl;
  auftrag.arbeitsordner = ffmpeg.arbeitsordner;
  auftrag.eingabe_bytes = ffmpeg.eingabe_bytes;
  auftrag.stdout_ziel = platform::Ausgabe::zeilen;
  auftrag.stderr_ziel = platform::Ausgabe::temp_datei;
  auftrag.prioritaet = ffmpeg.prioritaet;
  auftrag.abbruch = ffmpeg.abbruch;
  // An unknown length becomes 0, which fortschritt_aus_zeile refuses, so such a run reports no
  // progress.
  const double dauer = ffmpeg.dauer_s.value_or(0.0);
  auftrag.bei_zeile = [&](std::string_view zeile) {
    if (!ffmpeg.bei_fortschritt) return;
    if (auto anteil = fortschritt_aus_zeile(zeile, dauer)) ffmpeg.bei_fortschritt(*anteil);
  };
  platform::ProzessErgebnis lauf = prozess_ausfuehren(auftrag);
  if (lauf.ende == platform::ProzessEnde::nicht_gestartet)
    throw RenderFehler(CODE_RENDER_FEHLER, "ffmpeg konnte nicht gestartet werden: " + lauf.startfehler);

  LaufErgebnis ergebnis;
  ergebnis.code = lauf.ende == platform::ProzessEnde::beendet ? lauf.exit_code : -1;
  ergebnis.stderr_text = utf8_ersetzen(lauf.fehlerausgabe);
  ergebnis.abgebrochen = lauf.ende == platform::ProzessEnde::abgebrochen;
  ergebnis.stdin_vorzeitig = lauf.stdin_vorzeitig;
  ergebnis.schreibfehler = lauf.schreibfehler;
  // The exit code stays 0 here; the failed input write is only added to the error text, on a line
  // of its own.
  if (ergebnis.schreibfehler && ergebnis.code == 0) {
    if (!ergebnis.stderr_text.empty() && ergebnis.stderr_text.back() != '\n') ergebnis.stderr_text += '\n';
    ergebnis.stderr_text += "stdin: " + *ergebnis.schreibfehler;
  }
  return ergebnis;
}

std::string run_ffmpeg(const FfmpegAuftrag& auftrag) {
  LaufErgebnis lauf = ffmpeg_mit_fortschritt(auftrag);
  // Must come before the exit code: a cancelled run carries code -1 and would otherwise be
  // reported as an ffmpeg error.
  if (lauf.abgebrochen) throw RenderFehler(CODE_ABGEBROCHEN, ABGEBROCHEN_TEXT);
  if (lauf.code != 0) throw RenderFehler(CODE_RENDER_FEHLER, exit_fehler_text(lauf.code, lauf.stderr_text));
  // A member of a local is not moved implicitly on return, so without std::move the whole text
  // would be copied.
  return std::move(lauf.stderr_text);
}

std::string exit_fehler_text(int code, std::string_view fehlerausgabe) {
  return "ffmpeg-Fehler (Code " + std::to_string(code) + "): " + fehler_ende(fehlerausgabe);
}

}  // namespace fieldreel::ffmpeg
