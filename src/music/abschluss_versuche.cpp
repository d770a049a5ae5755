/*
 * Runs the final mix and repeats it with other encoder options while the measured true peak is too
 * high. abschluss_versuche drives the loop: versuch_laufen encodes and judges one attempt, and a
 * later attempt goes to a file of its own that replaces the target only after it succeeded. The
 * target therefore holds a complete result from the first success on. Attempt numbers count from 1
 * throughout and select both the options and the working name.
 */
#include "music/abschluss_versuche.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "common/dateinamen.hpp"
#include "common/text.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "music/abschluss.hpp"
#include "music/true_peak.hpp"

namespace fieldreel::musik {

namespace fs = std::filesystem;

namespace {

// The plain attempt plus one for each entry of the option table, so 3 at present; a new entry adds
// an attempt by itself.
constexpr int VERSUCHE_MAX = 1 + static_cast<int>(AAC_WIEDERHOLUNG.size());

// The extra options of attempt `nummer` (none for the first).
std::span<const std::string_view> zusatz_von(int nummer) {
  if (nummer <= 1) return {};
  // Attempt 2 takes entry 0 and attempt 3 entry 1; `nummer` must not exceed VERSUCHE_MAX. The span
  // points into a constant of static lifetime and stays valid after the return.
  return AAC_WIEDERHOLUNG[static_cast<std::size_t>(nummer - 2)];
}

std::string kodierung_text(int nummer) {
  const auto zusatz = zusatz_von(nummer);
  if (zusatz.empty()) return "Standard";
  std::string text;
  for (const std::string_view teil : zusatz) text += (text.empty() ? "" : " ") + std::string(teil);
  return text;
}

// "+0.3", "-0.4": with sign and one decimal.
std::string spitze_text(double spitze_dbtp) {
  if (!std::isfinite(spitze_dbtp)) return spitze_dbtp > 0 ? "+inf" : "-inf";
  const std::string text = zahl_text(spitze_dbtp, 1);
  return text.starts_with('-') ? text : "+" + text;
}

// Runs one attempt into `ziel` and judges it; throws its RenderFehler.
void versuch_laufen(const Versuchsauftrag& auftrag, int nummer, const fs::path& ziel) {
  std::vector<std::string> befehl = mit_zusatz(auftrag.befehl, zusatz_von(nummer));
  // Done after the options are inserted, which is possible because mit_zusatz leaves the target as
  // the last argument.
  befehl.back() = ffmpeg::ffmpeg_pfad(ziel);
  // Later attempts get an empty progress callback, so the display does not jump back to the start
  // when a retry begins.
  const ffmpeg::LaufErgebnis lauf = ffmpeg::ffmpeg_mit_fortschritt({
      .befehl = std::move(befehl),
      .dauer_s = auftrag.dauer_s,
      .bei_fortschritt = nummer == 1 ? auftrag.bei_fortschritt : ffmpeg::FortschrittsMeldung{},
      .arbeitsordner = auftrag.arbeitsordner,
      .abbruch = auftrag.abbruch,
      .eingabe_bytes = auftrag.musik,
  });
  // Tested first, since a stopped ffmpeg may also leave an error text or an exit code, and the
  // cancel would then be reported as a failed render.
  if (lauf.abgebrochen) throw ffmpeg::RenderFehler(ffmpeg::CODE_ABGEBROCHEN, ffmpeg::ABGEBROCHEN_TEXT);
  // The error output tells a music stream that ended early or broke even when
  // ffmpeg gave up with an exit code of its own; only without such a sign does
  // the exit code speak.
  if (const auto code = abschluss_fehler(lauf.stderr_text)) {
    throw ffmpeg::RenderFehler(*code, ffmpeg::fehler_ende(lauf.stderr_text));
  }
  if (lauf.code != 0) {
    throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, ffmpeg::exit_fehler_text(lauf.code, lauf.stderr_text));
  }
}

// Ignores a failed removal, so that cleaning up cannot hide the error being handled.
void entfernen(const fs::path& datei) {
  std::error_code ignoriert;
  fs::remove(datei, ignoriert);
}

}  // namespace

std::vector<std::string> mit_zusatz(std::vector<std::string> befehl, std::span<const std::string_view> zusatz) {
  if (zusatz.empty()) return befehl;
  auto stelle = std::find(befehl.begin(), befehl.end(), "-b:a");
  // Needs a value after "-b:a" before stepping two places on. With "-b:a", "192k", "-movflags" the
  // options land between "192k" and "-movflags".
  if (stelle != befehl.end() && std::next(stelle) != befehl.end()) {
    stelle += 2;
  } else {
    // ffmpeg applies output options to the file named after them, so they have to stand before the
    // last argument.
    stelle = befehl.empty() ? befehl.end() : std::prev(befehl.end());
  }
  befehl.insert(stelle, zusatz.begin(), zusatz.end());
  return befehl;
}

fs::path versuch_ziel(const fs::path& ziel, int nummer) {
  if (nummer <= 1) return ziel;
  std::string name = ziel.filename().string();
  // The prefix is removed and put in front again, so it appears once: prefix + "film.mp4" becomes
  // prefix + "versuch2_film.mp4" for attempt 2.
  if (name.starts_with(RENDER_ARBEITS_PRAEFIX)) name.erase(0, RENDER_ARBEITS_PRAEFIX.size());
  return ziel.parent_path() / (std::string(RENDER_ARBEITS_PRAEFIX) + "versuch" + std::to_string(nummer) + "_" + name);
}

void abschluss_versuche(const Versuchsauftrag& auftrag) {
  // Stands outside the try block of the loop: without an earlier result to fall back on, its error
  // goes to the caller.
  versuch_laufen(auftrag, 1, auftrag.ziel);
  // `nummer` is the attempt whose result now lies at the target. The loop ends by return or by an
  // exception.
  for (int nummer = 1;; ++nummer) {
    const std::optional<double> spitze = auftrag.messen(auftrag.ziel);
    // A peak that cannot be measured is accepted, and so is one exactly at the limit.
    if (!spitze || *spitze <= TP_GRENZE_DBTP) return;
    if (nummer == VERSUCHE_MAX) {
      auftrag.protokollieren("Zusammenschnitt: True Peak " + spitze_text(*spitze) + " dBTP bleibt ueber der Grenze");
      return;
    }
    auftrag.protokollieren("Zusammenschnitt: True Peak " + spitze_text(*spitze) + " dBTP ueber " +
                           zahl_text(TP_GRENZE_DBTP, 1) + " (Kodierung " + kodierung_text(nummer) +
                           ") - neuer Versuch");
    const fs::path neu = versuch_ziel(auftrag.ziel, nummer + 1);
    try {
      versuch_laufen(auftrag, nummer + 1, neu);
    } catch (const ffmpeg::RenderFehler& fehler) {
      // Removed before the cancel is thrown on, so neither way out leaves the unfinished file
      // behind.
      entfernen(neu);
      if (fehler.code == ffmpeg::CODE_ABGEBROCHEN) throw;
      auftrag.protokollieren("Zusammenschnitt: Versuch " + std::to_string(nummer + 1) + " (Kodierung " +
                             kodierung_text(nummer + 1) + ") gescheitert (" + fehler.code + ": " +
                             ffmpeg::text_ende(fehler.text, 600) + ") - das Ergebnis von Versuch " +
                             std::to_string(nummer) + " bleibt");
      return;
    }
    std::error_code fehler;
    // Both names are in the same folder, so the rename can replace the target without copying. The
    // next pass then measures the new file there.
    fs::rename(neu, auftrag.ziel, fehler);
    if (fehler) {
      entfernen(neu);
      auftrag.protokollieren("Zusammenschnitt: Versuch " + std::to_string(nummer + 1) +
                             " nicht uebernommen (" + fehler.message() + ") - das Ergebnis von Versuch " +
                             std::to_string(nummer) + " bleibt");
      return;
    }
  }
}

}  // namespace fieldreel::musik
