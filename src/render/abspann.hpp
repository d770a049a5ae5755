#pragma once
// The pure parts of the export with credits: the credit lines of a music
// highlight video, the end card's filter graph and command, the two ways of
// joining the video and its card, and the H.264 parameter sets that decide
// between them. Building a command never runs it; thread-safe (no shared state).
//
// The card's picture is ended inside the graph (trim after n frames) rather
// than by "-frames:v n": that option ends the whole output when the n-th
// picture is written, which left about 2.9 s of AAC under 4 s of picture, so
// the export's sound ended before its picture.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ffmpeg/probe_bericht.hpp"
#include "scenes/bruch.hpp"

namespace fieldreel::render {

inline constexpr double ABSPANN_DAUER_S = 4.0;
inline constexpr const char* CODE_OHNE_MUSIK = "ohne_musik";
inline constexpr const char* CODE_MUSIK_NENNUNG = "musik_nennung";
inline constexpr const char* EIGENE_MUSIK_OHNE_TITEL_TEXT = "Eigene Musik ohne Titel - kein Abspann";
inline constexpr const char* OHNE_NENNUNG_TEXT = "Export ohne Musik-Nennung";

// Whether the credit is that of the user's own music (`quelle` "eigen").
bool ist_eigene_musik(const nlohmann::json& credit);

// The given lines when they are a list of at most NENNUNG_ZEILEN_MAX texts of at
// most NENNUNG_ZEILE_ZEICHEN characters without control characters
// (ist_steuerzeichen), else nullopt.
std::optional<std::vector<std::string>> abspann_zeilen_pruefen(const nlohmann::json& zeilen);

// The default credit lines: for own music "Musik: {titel}" or none; otherwise
// the title line, the licence line and the note that the music was fitted to
// the video (with `nennung_unterdrueckt` only "Musik lizenziert unter …" and
// the note). Every field is made single-line first, at most 200 characters.
std::vector<std::string> abspann_zeilen(const nlohmann::json& credit);

// The lines the card shows: own music takes the given lines when they are
// exactly one, else its default line (none: RenderFehler ohne_musik); other
// music needs a credit text unless the credit is suppressed (else RenderFehler
// musik_nennung) and takes the given lines when there are any, else the
// defaults. Given lines are checked by abspann_zeilen_pruefen's rule
// (RenderFehler render_fehler "Hoechstens drei Zeilen." or "Ungueltige Zeile.").
std::vector<std::string> karten_zeilen(const nlohmann::json& credit, const std::optional<std::vector<std::string>>& gegeben);

// Everything the end card is built from: the source's facts and the lines.
struct KartenAngaben {
  int breite = 0;
  int hoehe = 0;
  szenen::Bruch fps{25};
  bool mit_ton = false;
  ffmpeg::Farbe farbe;
  std::optional<std::string> sar;      // "1:1" as probed
  std::optional<std::string> schrift;  // a bare font file name in the working folder
  std::vector<std::string> zeilen;     // the non-blank lines, at most three
};

// max(8, ⌊min(H × 0.045, W × 0.92 ÷ max(1, characters) ÷ 0.55)⌋).
int abspann_schriftgroesse(int breite, int hoehe, std::string_view zeile);
// max(1, round(4.0 × fps)).
std::int64_t abspann_bilder(const szenen::Bruch& fps);
// "zeile1.txt", "zeile2.txt", …: the files the card's lines are read from.
std::string zeilen_datei(std::size_t j);

// The card's graph from "[0:v]" to "[v]": scale (with colour matrix and range
// as probed), setsar, the dark band, one drawtext per line reading its text
// file with expansion off (so no character of a credit needs escaping),
// format=yuv420p and the end after abspann_bilder frames.
std::string abspann_graph(const KartenAngaben& angaben);

// -y -sseof -1 -i SOURCE -map 0:v:0 -an -update 1 TARGET: the last frame as a picture.
std::vector<std::string> letztes_bild_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                                             const std::filesystem::path& bild);
// The card: the picture looped at the source's rate, silence of the card's
// length when the source has sound, the section encoding (X264_OPTIONEN), the
// probed colour facts, AAC like the highlight video's, index at the front.
std::vector<std::string> abspann_befehl(const std::filesystem::path& ffmpeg, const KartenAngaben& angaben,
                                        const std::filesystem::path& bild, const std::filesystem::path& karte);

// Whether a path can stand in a concat list: no byte below 0x20 and no 0x7F
// (a line break would start a directive line of its own).
bool passt_in_liste(const std::filesystem::path& pfad);
// "ffconcat version 1.0" and one "file '{absolute path}'" line each ('
// written as '\''). The caller has checked both paths with passt_in_liste.
std::string export_liste_text(const std::filesystem::path& quelle, const std::filesystem::path& karte);
// The fast join: both pictures and sounds copied, the source's metadata kept.
std::vector<std::string> schnell_verbinden_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& liste,
                                                  const std::filesystem::path& quelle, const std::filesystem::path& ziel);
// The slow join: both decoded, joined by the concat filter and encoded again.
std::vector<std::string> langsam_verbinden_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                                                  const std::filesystem::path& karte, bool mit_ton,
                                                  const std::filesystem::path& ziel);

// The first frame of a file's first video stream as an Annex B stream on standard output.
std::vector<std::string> h264_parameter_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& datei);
// The sequence and picture parameter sets (unit types 7 and 8) of an Annex B
// stream, in order, each without its start code and trailing zero bytes;
// nullopt when the stream is empty.
std::optional<std::vector<std::string>> h264_parameter_aus_annexb(std::string_view strom);

}  // namespace fieldreel::render
