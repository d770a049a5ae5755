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
          "-ar", std::to_string(LAUTHEIT_ABTASTRATE_HZ), "-f", "s16le", "pipe:1"};
}

double PegelRechner::db_von(double quadratsumme, std::uint64_t anzahl) {
  const double mittel = quadratsumme / static_cast<double>(anzahl);
  if (!(mittel > 0.0)) return LAUTHEIT_BODEN_DB;
  const double db = 10.0 * std::log10(mittel / (VOLLAUSSCHLAG * VOLLAUSSCHLAG));
  return std::max(LAUTHEIT_BODEN_DB, std::round(db * 10.0) / 10.0);
}

void PegelRechner::hinzufuegen(std::string_view bytes) {
  std::size_t i = 0;
  auto probe = [this](unsigned char tief, unsigned char hoch) {
    const auto wert = static_cast<std::int16_t>(static_cast<std::uint16_t>(tief | (hoch << 8)));
    quadratsumme_ += static_cast<double>(wert) * static_cast<double>(wert);
    ++im_fenster_;
    ++proben_;
    if (im_fenster_ == FENSTER_PROBEN) {
      fertig_db_.push_back(db_von(quadratsumme_, im_fenster_));
      quadratsumme_ = 0.0;
      im_fenster_ = 0;
    }
  };
  if (hat_halbes_byte_ && !bytes.empty()) {
    probe(halbes_byte_, static_cast<unsigned char>(bytes[0]));
    hat_halbes_byte_ = false;
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2) probe(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1]));
  if (i < bytes.size()) {
    halbes_byte_ = static_cast<unsigned char>(bytes[i]);
    hat_halbes_byte_ = true;
  }
}

std::vector<double> PegelRechner::pegel_db() const {
  std::vector<double> alle = fertig_db_;
  if (im_fenster_ > 0 && im_fenster_ * 10 >= FENSTER_PROBEN) alle.push_back(db_von(quadratsumme_, im_fenster_));
  return alle;
}

nlohmann::json lautheit_json(const std::vector<double>& pegel_db, bool hat_tonspur) {
  return {{"schritt_s", LAUTHEIT_SCHRITT_S}, {"pegel_db", pegel_db}, {"tonspur", hat_tonspur}};
}

}  // namespace fieldreel::library
