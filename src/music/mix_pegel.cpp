/*
 * Derives the two mix gains from loudness values and handles the text side of measuring them: it
 * builds the ffmpeg call and reads the figure from its log. Values from the log, the track
 * analysis or the caller are first reduced to a finite number or nothing, so the gain formulas
 * only have to test for presence.
 */
#include "music/mix_pegel.hpp"

#include <algorithm>
#include <cmath>
#include <regex>

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "music/mix_zahlen.hpp"

namespace fieldreel::musik {

namespace {

std::optional<double> zaehlt(std::optional<double> wert) {
  return wert && std::isfinite(*wert) ? wert : std::nullopt;
}

std::optional<double> zahl_aus(const nlohmann::json& wert) {
  if (wert.is_number()) return zaehlt(wert.get<double>());
  if (wert.is_string()) return zaehlt(lies_double(trimmen(wert.get<std::string>())));
  return std::nullopt;
}

}  // namespace

std::vector<std::string> original_lautheit_befehl(const std::filesystem::path& ffmpeg,
                                                  const std::filesystem::path& concat_liste) {
  // The option "-safe 0" lets the list name absolute paths, framelog=verbose keeps the per-frame
  // lines out of the normal log, and the null output discards the sound.
  return {ffmpeg::ffmpeg_pfad(ffmpeg), "-hide_banner", "-nostdin", "-nostats", "-f", "concat", "-safe", "0", "-i",
          ffmpeg::ffmpeg_pfad(concat_liste), "-vn", "-af", "highpass=f=120,ebur128=framelog=verbose", "-f", "null",
          "-"};
}

std::optional<double> lautheit_lesen(std::string_view fehlerausgabe) {
  const auto stelle = fehlerausgabe.rfind("Summary:");
  if (stelle == std::string_view::npos) return std::nullopt;
  // Accepts inf as well, so a silent track's "-inf LUFS" is recognised and then reported as no
  // value.
  static const std::regex MUSTER(R"(I:[ \t]*(-?(?:inf|[0-9]+(?:\.[0-9]*)?))[ \t]*LUFS)");
  // The match results point into this string, so it must outlive them.
  const std::string rest(fehlerausgabe.substr(stelle));
  std::smatch treffer;
  if (!std::regex_search(rest, treffer, MUSTER)) return std::nullopt;
  if (treffer[1].str().find("inf") != std::string::npos) return std::nullopt;
  return zaehlt(lies_double(treffer[1].str()));
}

Pegel pegel(std::optional<double> musik_lufs, std::optional<double> original_lufs, const MixEinstellungen& e,
            std::optional<double> musik_spitze_dbtp) {
  musik_lufs = zaehlt(musik_lufs);
  original_lufs = zaehlt(original_lufs);
  musik_spitze_dbtp = zaehlt(musik_spitze_dbtp);
  // A track measured at or below the silence threshold is treated like an unmeasured one; its own
  // value would call for an enormous gain.
  const double musik = musik_lufs && *musik_lufs > e.stumm_lufs ? *musik_lufs : e.musik_lufs_annahme;
  double g_original = 0;
  if (original_lufs && *original_lufs > e.stumm_lufs) {
    // Only ever lifts: a target of -20 and a measured -26 ask for 6 dB, which a limit of 4 cuts to
    // 4. The inner max keeps the clamp's bounds in order when the limit is negative.
    g_original = std::clamp(e.original_ziel_lufs - *original_lufs, 0.0, std::max(0.0, e.original_max_anhebung_db));
  }
  double g_musik = e.musik_lufs - musik;
  // With a limit of -1 and a peak of -3 at most 2 dB are allowed, even if loudness asks for 6. The
  // result may be negative.
  if (musik_spitze_dbtp) g_musik = std::min(g_musik, e.musik_spitze_max_dbtp - *musik_spitze_dbtp);
  return {gerundet_auf(g_musik, 2), gerundet_auf(g_original, 2)};
}

Pegel pegel_aus_analyse(const nlohmann::json& analyse, std::optional<double> original_lufs, const MixEinstellungen& e) {
  return pegel(zahl_aus(mitglied(analyse, "lufs")), original_lufs, e, zahl_aus(mitglied(analyse, "true_peak_dbtp")));
}

}  // namespace fieldreel::musik
