#include "ffmpeg/bericht_aufbau.hpp"

#include "common/text.hpp"

namespace fieldreel::ffmpeg {
namespace {

// Lines indented this far or more belong to chapters, programs or headings;
// an input's duration and stream lines stand further left.
constexpr std::size_t TIEFE_DER_UNTERABSCHNITTE = 4;

enum class Abschnitt { keiner, metadaten, seitendaten };

// "Video" from "Stream #0:0[0x1](und): Video: h264 …": the word between the
// first ": " after the number and the next ':'.
std::string_view art_von(std::string_view zeile) {
  const auto trenner = zeile.find(": ");
  if (trenner == std::string_view::npos) return {};
  std::string_view rest = zeile.substr(trenner + 2);
  return rest.substr(0, rest.find(':'));
}

}  // namespace

BerichtAufbau bericht_aufbau(std::string_view text) {
  BerichtAufbau aufbau;
  Abschnitt abschnitt = Abschnitt::keiner;
  std::size_t abschnitt_einzug = 0;
  // Side data belongs to a stream only while no other structural line came between.
  bool strom_offen = false;
  for (const std::string_view zeile : konsolen_zeilen(text)) {
    const std::size_t einzug = std::min(zeile.find_first_not_of(' '), zeile.size());
    const std::string_view inhalt = zeile.substr(einzug);
    if (inhalt.empty()) continue;
    if (abschnitt != Abschnitt::keiner && einzug > abschnitt_einzug) {
      if (abschnitt == Abschnitt::seitendaten) aufbau.stroeme.back().seitendaten.push_back(inhalt);
      continue;
    }
    abschnitt = Abschnitt::keiner;
    if (inhalt == "Metadata:" || (inhalt == "Side data:" && !strom_offen)) {
      abschnitt = Abschnitt::metadaten;
      abschnitt_einzug = einzug;
      continue;
    }
    if (inhalt == "Side data:") {
      abschnitt = Abschnitt::seitendaten;
      abschnitt_einzug = einzug;
      continue;
    }
    if (einzug >= TIEFE_DER_UNTERABSCHNITTE) continue;
    // What ffmpeg prints for an output it would write is no fact of the source.
    if (inhalt.starts_with("Output #")) break;
    strom_offen = inhalt.starts_with("Stream #");
    if (strom_offen) {
      aufbau.stroeme.push_back(BerichtStrom{inhalt, art_von(inhalt), {}});
    } else if (inhalt.starts_with("Duration:") && !aufbau.dauer_zeile && aufbau.stroeme.empty()) {
      aufbau.dauer_zeile = inhalt;
    }
  }
  return aufbau;
}

}  // namespace fieldreel::ffmpeg
