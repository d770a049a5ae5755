/*
 * Turns raw sound samples into one loudness value per second. lautheit_befehl builds the command
 * whose output is fed block by block to PegelRechner::hinzufuegen, which adds up squares in an
 * open window and stores a level each time the window is full. pegel_db may be read at any point,
 * and lautheit_json wraps the levels for storing and answering.
 */
#include "library/lautheit.hpp"

#include <algorithm>
#include <cmath>

#include "ffmpeg/probe_bericht.hpp"

namespace fieldreel::library {

namespace {

constexpr std::uint64_t FENSTER_PROBEN = static_cast<std::uint64_t>(LAUTHEIT_ABTASTRATE_HZ) * LAUTHEIT_SCHRITT_S;
constexpr double VOLLAUSSCHLAG = 32768.0;

}  // namespace

std::vector<std::string> lautheit_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& aufnahme) {
  return {ffmpeg.string(), "-hide_banner", "-nostdin", "-loglevel", "error", "-vn", "-sn", "-dn",
          "-i", ffmpeg::ffmpeg_datei_adresse(aufnahme), "-map", "0:a:0?", "-ac", "1",
          "-ar", std::to_string(LAUTHEIT_ABTASTRATE_HZ),
          "-flush_packets", "0", "-f", "s16le", "pipe:1"};
}

// RMS level from the mean square. With every sample at 16384 the mean is a quarter of full scale
// squared, 10 * log10(0.25) is -6.02, and the result is -6.0. anzahl must be above 0.
double PegelRechner::db_von(std::uint64_t quadratsumme, std::uint64_t anzahl) {
  const double mittel = static_cast<double>(quadratsumme) / static_cast<double>(anzahl);
  // Silence has a mean of 0, whose logarithm would be minus infinity.
  if (!(mittel > 0.0)) return LAUTHEIT_BODEN_DB;
  const double db = 10.0 * std::log10(mittel / (VOLLAUSSCHLAG * VOLLAUSSCHLAG));
  return std::max(LAUTHEIT_BODEN_DB, std::round(db * 10.0) / 10.0);
}

void PegelRechner::probe_zaehlen(std::int32_t wert) {
  quadratsumme_ += static_cast<std::uint64_t>(wert * wert);
  ++im_fenster_;
  ++proben_;
  if (im_fenster_ == FENSTER_PROBEN) fenster_schliessen();
}

void PegelRechner::fenster_schliessen() {
  fertig_db_.push_back(db_von(quadratsumme_, im_fenster_));
  quadratsumme_ = 0;
  im_fenster_ = 0;
}

void PegelRechner::hinzufuegen(std::string_view bytes) {
  const auto* roh = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t rest = bytes.size();
  auto wert_von = [](unsigned char tief, unsigned char hoch) {
    // Going through 16 unsigned bits to int16_t restores the sign: the bytes 0x00 0x80 give
    // -32768.
    return static_cast<std::int32_t>(static_cast<std::int16_t>(static_cast<std::uint16_t>(tief | (hoch << 8))));
  };
  // The low byte left by the previous block pairs with the first byte of this one. An empty block
  // leaves it waiting.
  if (hat_halbes_byte_ && rest > 0) {
    probe_zaehlen(wert_von(halbes_byte_, roh[0]));
    hat_halbes_byte_ = false;
    ++roh;
    --rest;
  }
  // Whole windows' worth in one tight loop, which the compiler vectorises: the
  // strip of a 90-minute match is 260 million samples.
  while (rest >= 2) {
    // Takes no more than the open window still lacks. A full window is closed at once, so there is
    // room for at least one sample and the loop moves on.
    const std::uint64_t anzahl = std::min<std::uint64_t>(rest / 2, FENSTER_PROBEN - im_fenster_);
    std::uint64_t summe = 0;
    for (std::uint64_t i = 0; i < anzahl; ++i) {
      const std::int32_t wert = wert_von(roh[2 * i], roh[2 * i + 1]);
      summe += static_cast<std::uint64_t>(wert * wert);
    }
    quadratsumme_ += summe;
    im_fenster_ += anzahl;
    proben_ += anzahl;
    roh += 2 * anzahl;
    rest -= 2 * anzahl;
    if (im_fenster_ == FENSTER_PROBEN) fenster_schliessen();
  }
  // An odd byte is kept for the next block: 5 bytes give two samples and one low byte.
  if (rest == 1) {
    halbes_byte_ = roh[0];
    hat_halbes_byte_ = true;
  }
}

std::vector<double> PegelRechner::pegel_db() const {
  std::vector<double> alle = fertig_db_;
  // A tenth of a window is 4800 samples. The level goes into the copy only, so the window stays
  // open and more samples may follow.
  if (im_fenster_ > 0 && im_fenster_ * 10 >= FENSTER_PROBEN) alle.push_back(db_von(quadratsumme_, im_fenster_));
  return alle;
}

nlohmann::json lautheit_json(const std::vector<double>& pegel_db, bool hat_tonspur) {
  return {{"schritt_s", LAUTHEIT_SCHRITT_S}, {"pegel_db", pegel_db}, {"tonspur", hat_tonspur}};
}

}  // namespace fieldreel::library
