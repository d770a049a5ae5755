#pragma once
// Own music in a render request: checking the request's choice (stored file,
// start point, title, rights confirmation, levels), building the
// library-shaped music object the renderers expect, and the preload that reads
// the stored file. Reads the own-music folder only; thread-safe.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "music/musik_anbieter.hpp"
#include "music/musik_codes.hpp"

namespace fieldreel::musik {

inline constexpr std::size_t MUSIK_EIGEN_TITEL_MAX = 120;
inline constexpr std::size_t RECHTE_ZEIT_MAX = 40;

// An accepted own-music choice: the music object for the renderers and the
// stored file it plays.
struct EigeneMusikAngaben {
  nlohmann::json musik;
  std::filesystem::path datei;
};

// musik_eigen_angaben: checks the request's `musik` object (quelle "eigen")
// against the imports in ordner, first fault wins: no valid import of its
// `sha256` gives CODE_MUSIK_EIGEN_FEHLT; a `start_s` that is no number from 0
// to max(0, length − 1 s), a title that is no text of at most
// MUSIK_EIGEN_TITEL_MAX characters free of control characters, a
// `rechte_bestaetigt_am` that is no date and time of day, or an unknown
// `ducking` or `original` level give CODE_MUSIK_UNGUELTIG.
std::variant<EigeneMusikAngaben, std::string> musik_eigen_angaben(const nlohmann::json& musik,
                                                                  const std::filesystem::path& ordner);

// Whether text is a date and time of day as the rights confirmation carries
// it: YYYY-MM-DDTHH:MM, optionally :SS with a fraction of 1 to 6 digits, and
// optionally "Z" or a zone offset ±HH:MM; at most RECHTE_ZEIT_MAX characters.
bool ist_rechte_zeit(std::string_view text);

// The preload of own music: the file is on disk already, so it is always
// ready and has no failure until it is read; releasing it does nothing.
class EigeneMusikVorladung {
 public:
  explicit EigeneMusikVorladung(std::filesystem::path datei) : datei_(std::move(datei)) {}

  static constexpr std::string_view zustand() { return "bereit"; }
  static constexpr std::optional<std::string_view> fehler_code() { return std::nullopt; }
  // Reads the whole file. Any read failure (the file removed since the request
  // was accepted, say) throws ffmpeg::RenderFehler "musik_nicht_geladen".
  MusikBytes warte() const;
  void freigeben() const {}
  // warte as the provider the music pass takes.
  MusikAnbieter anbieter() const {
    return [datei = datei_] { return EigeneMusikVorladung(datei).warte(); };
  }

 private:
  std::filesystem::path datei_;
};

}  // namespace fieldreel::musik
