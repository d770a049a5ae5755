/*
 * Builds the ffmpeg command that mixes music under the finished video, and interprets what goes in
 * and comes out. abschluss_befehl sets the order of the four inputs, and filtergraph refers to
 * them by number, so the two must change together. abschluss_fehler turns ffmpeg's error output
 * into a job code, and faststart_ok checks whether music bytes can be read through a pipe at all.
 * The functions share no state.
 */
#include "music/abschluss.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "music/mix_zahlen.hpp"
#include "render/mp4_boxen.hpp"

namespace fieldreel::musik {

namespace {

// The caller must make sure that stelle + laenge lies within `bytes`; nothing is checked here. The
// bytes 00 00 01 00 give 256, and more than 8 bytes would push the first ones out of the result.
std::uint64_t gross_endian(std::string_view bytes, std::size_t stelle, std::size_t laenge) {
  std::uint64_t wert = 0;
  for (std::size_t i = 0; i < laenge; ++i) wert = (wert << 8) | static_cast<unsigned char>(bytes[stelle + i]);
  return wert;
}

}  // namespace

std::string filtergraph(const MixPlan& plan, const Pegel& pegel, const MixEinstellungen&) {
  const double einsatz = plan.einsatz.value_or(0.0);
  const double m0 = plan.m0.value_or(0.0);
  const double laenge = plan.laenge_s();
  // m0 shifts video time to music time. With einsatz 2, m0 10 and musik_ende 30, the music is cut
  // from 12 to 40 seconds and starts 2 seconds into the video. A negative start is raised to 0.
  const double m_start = std::max(0.0, einsatz + m0);
  // The end never lies before the start, so a contradictory plan gives an empty range and not a
  // reversed one.
  const double m_ende = std::max(m_start, plan.musik_ende.value_or(laenge) + m0);
  const std::string V = dezimal_text(laenge, 6);
  const double einsatz_ms = std::round(einsatz * 1000.0);
  // Adding 0.0 turns a negative zero into a plain one, so the text cannot become "-0". The bound
  // keeps the value where a double still holds whole numbers exactly; NaN fails the comparison as
  // well and gives "0".
  const std::string einsatz_text = std::abs(einsatz_ms) < 9e15 ? zahl_text(einsatz_ms + 0.0, 0) : "0";
  // The timestamps are reset after the cut so that the delay counts from the video's start. The
  // gain curves are multiplied in after delay and padding and therefore run in video time; each
  // mono curve is copied to both channels first. normalize=0 stops amix from lowering its inputs,
  // which leaves the final limiter to hold the sum below 0.84, about -1.5 dB.
  return "[1:a]atrim=start=" + dezimal_text(m_start, 6) + ":end=" + dezimal_text(m_ende, 6) +
         ",asetpts=PTS-STARTPTS,aresample=48000,aformat=channel_layouts=stereo,volume=" +
         dezimal_text(pegel.g_musik_db, 2) + "dB,adelay=" + einsatz_text + ":all=1,apad=whole_dur=" + V +
         "[m];[2:a]aresample=48000,pan=stereo|c0=c0|c1=c0[gm];[m][gm]amultiply[md];"
         "[0:a]aresample=48000,aformat=channel_layouts=stereo,highpass=f=120,volume=" +
         dezimal_text(pegel.g_original_db, 2) +
         "dB,acompressor=threshold=-18dB:ratio=4:attack=5:release=200,alimiter=limit=0.5:level=0:latency=1,"
         "apad=whole_dur=" + V +
         "[o];[3:a]aresample=48000,pan=stereo|c0=c0|c1=c0[go];[o][go]amultiply[od];"
         "[md][od]amix=inputs=2:normalize=0:duration=longest,alimiter=limit=0.84:level=0:latency=1[a]";
}

std::string credit_text(const nlohmann::json& credit) {
  if (credit.is_string()) return credit.get<std::string>();
  if (!credit.is_object()) return "";
  std::string text;
  for (const char* schluessel : {"credit_text", "aenderungshinweis"}) {
    const auto& teil = mitglied(credit, schluessel);
    if (!ist_nicht_leerer_text(teil)) continue;
    if (!text.empty()) text += "\n";
    text += teil.get<std::string>();
  }
  return text;
}

std::vector<std::string> abschluss_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& concat_liste,
                                          const std::filesystem::path& musik_kurve,
                                          const std::filesystem::path& original_kurve,
                                          const std::filesystem::path& ziel, const MixPlan& plan, const Pegel& pegel,
                                          const nlohmann::json& credit, std::string_view track_id,
                                          const MixEinstellungen& e) {
  const std::string rate = std::to_string(e.rate);
  // The inputs follow the graph's numbering from 0 to 3. The curves are raw floats without a
  // header, so format, rate and channel count must stand before each "-i". The target must stay
  // last, because versuch_laufen overwrites the last argument.
  return {ffmpeg::ffmpeg_pfad(ffmpeg), "-y", "-f", "concat", "-safe", "0", "-i", ffmpeg::ffmpeg_pfad(concat_liste),
          "-f", "mov", "-i", "pipe:0",
          "-f", "f32le", "-ar", rate, "-ac", "1", "-i", ffmpeg::ffmpeg_pfad(musik_kurve),
          "-f", "f32le", "-ar", rate, "-ac", "1", "-i", ffmpeg::ffmpeg_pfad(original_kurve),
          "-filter_complex", filtergraph(plan, pegel, e),
          "-map", "0:v", "-map", "[a]", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
          "-metadata", "comment=" + credit_text(credit),
          "-metadata", "description=" + std::string(render::MUSIK_KENNUNG) + std::string(track_id),
          "-progress", "pipe:1", "-nostats", ffmpeg::ffmpeg_pfad(ziel)};
}

std::optional<std::string> abschluss_fehler(std::string_view fehlerausgabe) {
  // The table's order decides, not the position in the text: output with both "partial file" and
  // "invalid data found when processing input" gives "musik_unvollstaendig". Phrases must be in
  // lower case, as the text is lowered before the search.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> TABELLE{{
      {"partial file", "musik_unvollstaendig"},
      {"moov atom not found", "musik_unvollstaendig"},
      {"error during demuxing", "musik_lesefehler"},
      {"invalid data found when processing input", "musik_lesefehler"},
      {"error while decoding", "musik_lesefehler"},
      {"output file is empty", "ausgabe_leer"},
  }};
  const std::string text = klein(fehlerausgabe);
  for (const auto& [phrase, code] : TABELLE) {
    if (text.find(phrase) != std::string::npos) return std::string(code);
  }
  return std::nullopt;
}

bool faststart_ok(std::string_view bytes) {
  std::size_t stelle = 0;
  // `stelle` never exceeds the size, so the subtraction cannot wrap around.
  while (bytes.size() - stelle >= 8) {
    std::uint64_t groesse = gross_endian(bytes, stelle, 4);
    const std::string_view typ = bytes.substr(stelle + 4, 4);
    // In the MP4 format a size of 1 means that the real size follows the type as 8 bytes, and 0
    // means that the box reaches to the end.
    if (groesse == 1) {
      if (bytes.size() - stelle < 16) return false;
      groesse = gross_endian(bytes, stelle + 8, 8);
    } else if (groesse == 0) {
      groesse = bytes.size() - stelle;
    }
    if (typ == "moov") return true;
    // A size below 8 is smaller than the box header itself; a size of 0 after the long form would
    // keep the loop in place for ever.
    if (typ == "mdat" || groesse < 8) return false;
    // A box that fills or overruns the rest leaves no room for a later "moov". Past this test the
    // size also fits into size_t.
    if (groesse >= bytes.size() - stelle) return false;
    stelle += static_cast<std::size_t>(groesse);
  }
  return false;
}

}  // namespace fieldreel::musik
