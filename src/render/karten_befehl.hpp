#pragma once
// The ffmpeg commands of card sections: a photo card (the picture fitted onto
// black, zoomed slowly about its centre) and a sponsor card (logo and texts on
// the card colour, faded in and out). Cards are encoded exactly like the cut
// sections (H.264 in QuickTime with 48 kHz PCM) so that the final step joins
// everything by copying, and they carry the silent sound chain they are given.
//
// The picture is ended inside the graph (tpad, then trim after n frames) and
// never with "-frames:v": that option ends the whole output at the n-th
// picture and cut the card's sound short, which moved every later section's
// sound earlier in the join. Pictures and logos are read with
// "-pattern_type none", so a "%d" in their path is taken literally instead of
// as an image sequence. Pure functions: building a command never runs it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "render/schriften.hpp"
#include "render/sponsor_auswahl.hpp"
#include "scenes/bruch.hpp"

namespace fieldreel::render {

inline constexpr const char* SPONSOR_GRUND = "0x0b1410";
inline constexpr const char* SPONSOR_PRAESENTIERT = "präsentiert";
inline constexpr const char* SPONSOR_PRAESENTIERT_VON = "Präsentiert von";
inline constexpr const char* SPONSOR_ERSTELLT_MIT = "Erstellt mit Fieldreel";
inline constexpr double SPONSOR_BLENDE_S = 0.3;
inline constexpr double FOTO_ZOOM = 0.05;

// What a card command needs besides its content.
struct KartenAusgabe {
  std::filesystem::path ffmpeg;
  std::int64_t n = 1;            // frames, at least 1
  szenen::Bruch fps{25};
  long long breite = 0;          // output size, even
  long long hoehe = 0;
  std::filesystem::path ziel;    // abschnitt_NNN.mov in the working folder
  std::string ton;               // the silent sound chain ending in "[aend]"
};

// The photo card's graph. The picture is decoded and scaled once and the
// scaled frame looped n − 1 times before the zoom (decoding a large photo for
// every frame took three times as long and gave the same frames).
std::string foto_graph(const KartenAusgabe& ausgabe);
std::vector<std::string> foto_befehl(const std::filesystem::path& bild, const KartenAusgabe& ausgabe);

enum class SponsorRolle { vorspann, abspann };

// The card's content: the name, the intro's text line and the logo.
struct SponsorKarte {
  std::string name;
  std::optional<std::string> textzeile;  // intro only
  std::optional<SponsorLogo> logo;
};

// The card a sponsor card section's role ("vorspann" or "abspann") names in
// the choice; nullopt when the role is no such text or the choice lacks that card.
struct SponsorKartenWahl {
  SponsorRolle rolle = SponsorRolle::vorspann;
  SponsorKarte karte;
};
std::optional<SponsorKartenWahl> sponsor_karte_fuer(const std::optional<SponsorAuswahl>& auswahl,
                                                    const nlohmann::json& rolle);

// The sponsor card's graph from input 0 (the card colour) and, with a logo,
// input 1. `schriften` are the bare font names in the working folder; a
// missing font leaves its fontfile option out.
std::string sponsor_graph(SponsorRolle rolle, const SponsorKarte& karte, const KartenAusgabe& ausgabe,
                          const TitelSchriften& schriften);
std::vector<std::string> sponsor_karte_befehl(SponsorRolle rolle, const SponsorKarte& karte,
                                              const KartenAusgabe& ausgabe, const TitelSchriften& schriften);

}  // namespace fieldreel::render
