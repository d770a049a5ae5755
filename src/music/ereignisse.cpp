/*
 * Collects the events of a render in source time. Marker windows come straight from the moments in
 * the scenes object. When sound can be read, each section plus a margin is read on helper threads,
 * and the calling thread runs the level and whistle detectors on the buffers in section order. The
 * events found are sorted and go through the whistle filter before the markers join them, and the
 * merged list is sorted again. The marker list is built first because every early exit and every
 * failure returns it.
 */
#include "music/ereignisse.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "music/ereignisse_detektoren.hpp"
#include "music/mix_zahlen.hpp"
#include "platform/kerne.hpp"
#include "render/schnitt_pool.hpp"
#include "scenes/konstanten.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::musik {

namespace {

// An excerpt of a section with its margin is about 12 s; a reader that takes
// longer than this is hung, not slow.
constexpr std::chrono::seconds TON_LESEN_GRENZE{120};

}  // namespace

const char* art_name(EreignisArt art) {
  switch (art) {
    case EreignisArt::marker: return "marker";
    case EreignisArt::pfiff: return "pfiff";
    case EreignisArt::pegel: return "pegel";
  }
  return "marker";
}

// The enumerator values are the ranking itself, so renumbering EreignisArt changes the order in
// vor and the kind that a joined window takes.
int prioritaet(EreignisArt art) { return static_cast<int>(art); }

Ereignis Ereignis::gerundet() const {
  Ereignis e = *this;
  e.von = gerundet_auf(von, 6);
  e.bis = gerundet_auf(bis, 6);
  e.staerke = gerundet_auf(staerke, 3);
  e.konfidenz = gerundet_auf(konfidenz, 3);
  if (frequenz_hz) e.frequenz_hz = gerundet_auf(*frequenz_hz, 1);
  return e;
}

// The key `abschnitt` is present even without a section, as null, while `frequenz_hz` and `ducken`
// are left out when they have no value.
nlohmann::json Ereignis::als_json() const {
  nlohmann::json j{{"von", von},           {"bis", bis},
                   {"art", art_name(art)}, {"staerke", staerke},
                   {"konfidenz", konfidenz}, {"abschnitt", abschnitt ? nlohmann::json(*abschnitt) : nullptr}};
  if (frequenz_hz) j["frequenz_hz"] = *frequenz_hz;
  if (ducken) j["ducken"] = *ducken;
  return j;
}

bool vor(const Ereignis& a, const Ereignis& b) {
  if (a.von != b.von) return a.von < b.von;
  if (a.bis != b.bis) return a.bis < b.bis;
  if (a.art != b.art) return prioritaet(a.art) > prioritaet(b.art);
  // Comparing presence first means that the last line sets two real section numbers against each
  // other, or 0 against 0, and never mistakes a missing section for section 0.
  if (a.abschnitt.has_value() != b.abschnitt.has_value()) return !a.abschnitt.has_value();
  return a.abschnitt.value_or(0) < b.abschnitt.value_or(0);
}

// Strength and confidence take no part in vor, so events that differ only there count as equal;
// the stable sort keeps them in their incoming order and the result repeatable.
void sortieren(std::vector<Ereignis>& ereignisse) { std::stable_sort(ereignisse.begin(), ereignisse.end(), vor); }

std::vector<Ereignis> marker_fenster(const szenen::SzenenObjekt& szenen, const MixEinstellungen& e) {
  std::vector<Ereignis> fenster;
  for (const auto& abschnitt : szenen.abschnitte) {
    for (const auto& moment : abschnitt.momente) {
      const double t = moment.t.als_double();
      const MarkerFenster grenzen = e.fenster_fuer(moment.art);
      const double sicherheit = std::clamp(moment.sicherheit, 0.0, 1.0);
      // An uncertain moment gets a window wider by marker_zusatz_s on both sides. The 1e-9 keeps a
      // confidence that equals the limit on the unwidened side despite binary rounding.
      const double zusatz = sicherheit < e.marker_zusatz_unter - 1e-9 ? e.marker_zusatz_s : 0.0;
      // Rank 0 means no rank: the moment's own rank comes first, then that of its kind, then 1.
      // Rank 3 gives a strength of 0.75, and 4 or more gives 1.
      int rang = moment.rang != 0 ? moment.rang : szenen::rang(moment.art);
      if (rang == 0) rang = 1;
      Ereignis ereignis;
      // Only the start is held at 0; an end beyond the section or the recording stays as it is
      // here and is cut when abbilden maps the window.
      ereignis.von = std::max(0.0, t + grenzen.vor_s - zusatz);
      ereignis.bis = t + grenzen.nach_s + zusatz;
      ereignis.art = EreignisArt::marker;
      ereignis.staerke = std::clamp(rang / 4.0, 0.0, 1.0);
      ereignis.konfidenz = sicherheit;
      ereignis.abschnitt = abschnitt.i;
      ereignis.ducken = rang >= e.ducken_ab_rang;
      fenster.push_back(ereignis.gerundet());
    }
  }
  sortieren(fenster);
  return fenster;
}

std::vector<std::string> ton_lesen_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& aufnahme,
                                          double von_s, double bis_s, int rate) {
  // -ss and -to stand before -i, so both are positions in the recording and ffmpeg seeks there
  // instead of decoding from the beginning. Times carry three decimals, so a read starts on a
  // whole millisecond.
  return {ffmpeg::ffmpeg_pfad(ffmpeg), "-v", "error", "-nostdin", "-ss", dezimal_text(von_s, 3), "-to",
          dezimal_text(bis_s, 3), "-i", ffmpeg::ffmpeg_pfad(aufnahme), "-vn", "-ac", "1", "-ar",
          std::to_string(rate), "-f", "s16le", "pipe:1"};
}

std::vector<double> ton_lesen(const std::filesystem::path& ffmpeg, const std::filesystem::path& aufnahme,
                              double von_s, double bis_s, int rate) {
  const auto ausgabe = ffmpeg::ffmpeg_ausgabe(ton_lesen_befehl(ffmpeg, aufnahme, von_s, bis_s, rate),
                                              std::chrono::duration_cast<std::chrono::milliseconds>(TON_LESEN_GRENZE));
  if (ausgabe.code != 0) {
    throw szenen::SzenenFehler("ton_lesen", "Ton der Aufnahme nicht lesbar: " + ffmpeg::fehler_ende(ausgabe.fehler, 300));
  }
  const std::string& bytes = ausgabe.ausgabe;
  // Two bytes make one sample; an odd last byte is dropped by the division, and empty output gives
  // an empty list, which the caller skips.
  std::vector<double> proben(bytes.size() / 2);
  for (std::size_t i = 0; i < proben.size(); ++i) {
    // Going through unsigned char matters where char is signed: a low byte of 0xFF would otherwise
    // widen to 0xFFFF and overwrite the high byte.
    const auto niedrig = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]));
    const auto hoch = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i + 1]));
    // Joining the bytes by shifts works on any host byte order, and the step through int16_t
    // restores the sign: bytes 00 80 become −32768 and so −1.0, FF 7F become 32767 and so just
    // under 1.
    proben[i] = static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(niedrig | (hoch << 8)))) / 32768.0;
  }
  return proben;
}

std::vector<Ereignis> ereignisse_quelle(const szenen::SzenenObjekt& szenen, const std::filesystem::path& ffmpeg,
                                        const std::filesystem::path& aufnahme, const MixEinstellungen& e,
                                        const TonLeser& leser, int gleichzeitig) {
  auto marker = marker_fenster(szenen, e);
  const bool kann_lesen = leser || (!ffmpeg.empty() && !aufnahme.empty());
  if (!szenen.hat_ton || !kann_lesen) return marker;

  // The margin is the larger of lese_rand_s and, if it is set, verlaengern_max plus 0.1 s: 2.0 and
  // 3.0 give 3.1 s.
  const double rand_s = std::max(e.lese_rand_s, e.verlaengern_max ? *e.verlaengern_max + 0.1 : 0.0);
  // The lambda holds the arguments by reference. That works across threads because futures from
  // std::async wait in their destructors, so no read outlives this call.
  TonLeser lesen = leser ? leser : [&](double von_s, double bis_s) {
    return ton_lesen(ffmpeg, aufnahme, von_s, bis_s, e.pcm_rate);
  };
  struct Spanne {
    int abschnitt;
    double von_s, bis_s;
  };
  std::vector<Spanne> spannen;
  for (const auto& abschnitt : szenen.abschnitte) {
    const double von_s = std::max(0.0, abschnitt.S.als_double() - rand_s);
    double bis_s = abschnitt.E.als_double() + rand_s;
    if (szenen.dauer) bis_s = std::min(bis_s, *szenen.dauer);
    // Spans with nothing left after cutting are dropped, so k below counts spans, and the section
    // number has to travel along in Spanne.
    if (bis_s > von_s) spannen.push_back({abschnitt.i, von_s, bis_s});
  }
  const std::size_t lesen_zugleich = static_cast<std::size_t>(
      gleichzeitig > LESEN_NACH_MASCHINE
          ? gleichzeitig
          : render::schnitt_plan(platform::nutzbare_kerne(), render::SCHNITTE_NACH_MASCHINE).gleichzeitig);
  std::vector<Ereignis> gefunden;
  // One failure discards the sound events of all sections, including those already analysed, so a
  // result never mixes analysed and unreadable sections.
  try {
    // Each read is mostly the start of an ffmpeg and its seek into the
    // recording, one core each: several run at once, and the analysis of a
    // section hides behind the reads of the following ones. The futures are
    // taken in section order; a failure leaves the rest to finish in their
    // destructors.
    std::deque<std::future<std::vector<double>>> laufend;
    std::size_t gestartet = 0;
    // Tops up the running reads to the limit. `laufend` holds the reads from the current span up
    // to gestartet − 1, in order, so its front belongs to span k.
    const auto nachlegen = [&] {
      while (gestartet < spannen.size() && laufend.size() < lesen_zugleich) {
        laufend.push_back(std::async(std::launch::async, lesen, spannen[gestartet].von_s, spannen[gestartet].bis_s));
        ++gestartet;
      }
    };
    nachlegen();
    for (std::size_t k = 0; k < spannen.size(); ++k) {
      // get() rethrows whatever the reader threw on its thread, which brings the failure into the
      // catch below.
      const auto proben = laufend.front().get();
      laufend.pop_front();
      // Refilling before the analysis keeps the readers busy while this thread computes.
      nachlegen();
      if (proben.empty()) continue;
      for (auto ereignis : pegelspitzen(proben, e.pcm_rate, spannen[k].von_s, e)) {
        // The detectors leave the section empty. Without this tag, a sound in the overlapping
        // margins of two neighbouring sections would be mapped into both by each of its two finds.
        ereignis.abschnitt = spannen[k].abschnitt;
        gefunden.push_back(ereignis);
      }
      for (auto ereignis : pfiffe(proben, e.pcm_rate, spannen[k].von_s, e)) {
        ereignis.abschnitt = spannen[k].abschnitt;
        gefunden.push_back(ereignis);
      }
    }
  } catch (...) {
    // Sound that cannot be read or analysed never fails the render: the music
    // is then ducked around the key moments only.
    return marker;
  }
  sortieren(gefunden);
  auto alle = pfiff_filter(gefunden, e);
  alle.insert(alle.end(), marker.begin(), marker.end());
  sortieren(alle);
  return alle;
}

}  // namespace fieldreel::musik
