#pragma once
// The sponsor choice of a render request as the cards and the board plate use
// it: which places count, their cleaned texts, the logo files that pass the
// logo check, the card lengths and the ids the clip note names.
//
// Pure apart from reading the logo files' heads; thread-safe. Nothing here
// throws for bad input: an invalid place or logo is dropped, because the
// request check has already refused malformed entries and only a file that
// changed since then can fail here.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenes/bruch.hpp"

namespace fieldreel::render {

inline constexpr std::size_t SPONSOR_NAME_MAX = 60;
inline constexpr std::size_t SPONSOR_TEXTZEILE_MAX = 80;
// The card lengths as exact fractions of a second (2.5 s and 3.0 s).
inline const szenen::Bruch SPONSOR_VORSPANN_S{5, 2};
inline const szenen::Bruch SPONSOR_ABSPANN_S{3};

// A logo that passed the check.
struct SponsorLogo {
  std::filesystem::path pfad;  // absolute
  std::string id;              // the file's stem in lower case
  long long breite_px = 0;
  long long hoehe_px = 0;
};

struct SponsorVorspann {
  std::optional<std::string> id;
  std::string name;
  std::optional<std::string> textzeile;
  std::optional<SponsorLogo> logo;
};

struct SponsorAbspann {
  std::optional<std::string> id;
  std::string name;
  std::optional<SponsorLogo> logo;
};

struct SponsorTafel {
  std::optional<std::string> id;
  SponsorLogo logo;
};

// The places that count; at least one is present.
struct SponsorAuswahl {
  std::optional<SponsorVorspann> vorspann;
  std::optional<SponsorAbspann> abspann;
  std::optional<SponsorTafel> tafel;
};

// The logo at `pfad` when it passes: a non-empty text whose absolute form ends
// in ".png" (any case) with a UUID stem, lying directly in `logo_ordner`
// (both compared as normalised absolute paths), a regular file of at most
// library::SPONSOR_LOGO_MAX_BYTES that starts with the PNG signature and whose IHDR
// gives 1 to 4096 pixels a side. Anything else gives nullopt.
//
// The render passes the folder the request check named, or else the data
// root's own sponsor folder: a folder that merely happens to be called
// "Sponsoren" somewhere else is never accepted.
std::optional<SponsorLogo> sponsor_logo(const nlohmann::json& pfad, const std::filesystem::path& logo_ordner);

// The choice from the request's `sponsor` value, nullopt when it is not an
// object or no place counts. Intro and outro count with a name that is not
// empty once control characters became blanks, white space runs were joined,
// the text was trimmed and cut to 60 characters (the intro's text line: 80);
// an invalid logo leaves the card without one. The board counts only with a
// valid logo. A place's id is its `id` when that is a UUID (in lower case),
// else its logo's id, else absent.
std::optional<SponsorAuswahl> sponsor_auswahl(const nlohmann::json& sponsor, const std::filesystem::path& logo_ordner);

// Frames of the intro and the outro card at `fps`: each max(1, floor(s × fps + 1/2)).
struct SponsorKartenBilder {
  std::int64_t vorspann = 1;
  std::int64_t abspann = 1;
};
SponsorKartenBilder sponsor_karten_bilder(const szenen::Bruch& fps);

// Which cards made it into the video and whether the board logo was drawn.
enum class KartenImVideo { nein, ja };
enum class TafelGezeigt { nein, ja };

// The ids for the clip note: intro and outro when their cards are in the
// video, the board's when its logo was drawn; in that order, each id once,
// places without id skipped.
std::vector<std::string> sponsor_ids(const std::optional<SponsorAuswahl>& auswahl, KartenImVideo karten,
                                     TafelGezeigt tafel);

}  // namespace fieldreel::render
