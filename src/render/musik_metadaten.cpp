/*
 * Reads the music marker and the credit out of a video by letting ffmpeg print its metadata as
 * text and parsing that text. The two file readers fetch the text through ffmetadata_lesen and
 * pass it to the parser that works on text alone; where no text comes back, the result is empty.
 * Both parsers look for the marker line in the same way but differ in how strict they are about
 * the id, so one file can give a credit with an id and yet no track.
 */
#include "render/musik_metadaten.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "render/anfrage_form.hpp"
#include "render/mp4_boxen.hpp"

namespace fieldreel::render {

namespace {

// Decodes one code point at pos (advancing it); an invalid byte gives U+FFFD.
char32_t naechster(std::string_view text, std::size_t& pos) {
  const Codepunkt punkt = lies_codepunkt(text, pos);
  // A length of 0 marks a byte that cannot be decoded. The position must still move on by one, or
  // the loop in einzeilig would never end.
  if (punkt.laenge == 0) {
    ++pos;
    return 0xFFFD;
  }
  pos += punkt.laenge;
  return punkt.wert;
}

bool ist_kennung_zeichen(char c) {
  return ist_hex_ziffer(c) || c == '-';
}

// The form decides how a 36-character id is checked: uuid asks ist_uuid_text, while hex36 takes
// any mix of hex digits and hyphens, wherever the hyphens stand.
enum class IdForm { uuid, hex36 };

// The id of a line "description=fieldreel-musik:<id>" followed only by blanks.
std::optional<std::string> id_aus_zeile(std::string_view zeile, IdForm form) {
  const std::string praefix = std::string("description=") + std::string(MUSIK_KENNUNG);
  if (zeile.substr(0, praefix.size()) != praefix) return std::nullopt;
  std::string_view rest = zeile.substr(praefix.size());
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  // Compared before the length check, which this five-letter word would fail, and before
  // lower-casing, so "Eigen" is not accepted.
  if (rest == "eigen") return std::string(rest);
  if (rest.size() != 36) return std::nullopt;
  const bool passt = form == IdForm::uuid ? ist_uuid_text(rest)
                                          : std::all_of(rest.begin(), rest.end(), ist_kennung_zeichen);
  if (!passt) return std::nullopt;
  return klein(rest);
}

std::optional<std::string> erste_id(std::string_view text, IdForm form) {
  // A marker line with a malformed id does not end the search; the following lines are still
  // tried.
  for (const auto zeile : zeilen_von(text))
    if (auto id = id_aus_zeile(zeile, form)) return id;
  return std::nullopt;
}

// The value of the first "comment=" line with its escapes undone; a backslash at
// the end of a line continues the value on the next line as a line break.
std::optional<std::string> kommentar(std::string_view text) {
  const auto zeilen = zeilen_von(text);
  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    if (zeilen[i].substr(0, 8) != "comment=") continue;
    std::string wert;
    std::string_view zeile = zeilen[i].substr(8);
    for (;;) {
      bool weiter = false;
      for (std::size_t k = 0; k < zeile.size(); ++k) {
        if (zeile[k] != '\\') {
          wert += zeile[k];
        } else if (k + 1 < zeile.size()) {
          // Stepping k here consumes the escaped character, so it is not read as an escape itself:
          // "a\=b" gives "a=b", and a doubled backslash gives one.
          wert += zeile[++k];
        } else {
          weiter = true;
        }
      }
      // A backslash at the end of the very last line has nothing to continue with, so the value
      // ends there without a line break.
      if (!weiter || i + 1 >= zeilen.size()) break;
      wert += '\n';
      zeile = zeilen[++i];
    }
    return wert;
  }
  return std::nullopt;
}

}  // namespace

// A run of blanks is only remembered, and written as one blank when a visible character follows; "
// a\t\tb " thus becomes "a b". The limit counts code points, not bytes, so no UTF-8 sequence is
// cut in half.
std::string einzeilig(std::string_view text, std::size_t max_zeichen) {
  std::string ergebnis;
  std::size_t zeichen = 0;
  bool leer_offen = false;
  std::size_t pos = 0;
  while (pos < text.size() && zeichen < max_zeichen) {
    char32_t c = naechster(text, pos);
    if (ist_steuerzeichen(c) || ist_unicode_leerraum(c)) {
      // Blanks before the first visible character are dropped, because nothing has been written
      // yet.
      leer_offen = !ergebnis.empty();
      continue;
    }
    if (leer_offen) {
      ergebnis += ' ';
      leer_offen = false;
      // The blank counts towards the limit. If it uses up the last place, the character just read
      // is dropped and the blank is taken off again below: "a b" with a limit of 2 gives "a".
      if (++zeichen >= max_zeichen) break;
    }
    schreibe_utf8(ergebnis, c);
    ++zeichen;
  }
  while (!ergebnis.empty() && ergebnis.back() == ' ') ergebnis.pop_back();
  return ergebnis;
}

std::optional<std::string> track_aus_ffmetadata(std::string_view text) { return erste_id(text, IdForm::uuid); }

MusikNennung nennung_aus_ffmetadata(std::string_view text) {
  auto id = erste_id(text, IdForm::hex36);
  auto wert = kommentar(text);
  // Lines are given only together with an id, so a comment without the music marker is not taken
  // for a credit.
  if (!id || !wert) return {};
  std::vector<std::string> teile;
  std::size_t anfang = 0;
  while (anfang <= wert->size()) {
    // Either character ends a piece, so "\r\n" leaves an empty piece in between, which is dropped
    // below along with blank lines.
    std::size_t ende = wert->find_first_of("\r\n", anfang);
    if (ende == std::string::npos) ende = wert->size();
    std::string teil = einzeilig(std::string_view(*wert).substr(anfang, ende - anfang), NENNUNG_TEIL_ZEICHEN);
    if (!teil.empty()) teile.push_back(std::move(teil));
    if (ende == wert->size()) break;
    anfang = ende + 1;
  }
  // The first and last pieces keep lines of their own and all between them share one: A, B, C, D,
  // E become A, "B C D", E.
  if (teile.size() > NENNUNG_ZEILEN_MAX) {
    std::string mitte;
    for (std::size_t i = 1; i + 1 < teile.size(); ++i) {
      if (!mitte.empty()) mitte += ' ';
      mitte += teile[i];
    }
    teile = {teile.front(), mitte, teile.back()};
  }
  MusikNennung nennung;
  for (const auto& teil : teile) {
    // The short limit is applied only after the joining, so the middle line is cut as a whole and
    // not piece by piece.
    std::string zeile = einzeilig(teil, NENNUNG_ZEILE_ZEICHEN);
    if (!zeile.empty()) nennung.zeilen.push_back(std::move(zeile));
  }
  if (*id == "eigen" && nennung.zeilen.size() > 1) nennung.zeilen.resize(1);
  nennung.track_id = std::move(id);
  return nennung;
}

std::optional<std::string> ffmetadata_lesen(const std::filesystem::path& ffmpeg, const std::filesystem::path& pfad) {
  // Building the command stands inside the try as well, since turning a path into a string can
  // throw.
  try {
    const std::vector<std::string> befehl{ffmpeg.string(), "-hide_banner", "-v",         "error",
                                          "-nostdin",      "-i",           ffmpeg::ffmpeg_pfad(pfad), "-f",
                                          "ffmetadata",    "pipe:1"};
    const ffmpeg::FfmpegAusgabe ausgabe = ffmpeg::ffmpeg_ausgabe(befehl, METADATEN_TIMEOUT);
    // Text printed before a failed exit is discarded, so a partial listing is never parsed.
    if (ausgabe.code != 0) return std::nullopt;
    return utf8_ersetzen(ausgabe.ausgabe);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> musik_track_aus_datei(const std::filesystem::path& ffmpeg,
                                                 const std::filesystem::path& pfad) {
  const auto text = ffmetadata_lesen(ffmpeg, pfad);
  if (!text) return std::nullopt;
  return track_aus_ffmetadata(*text);
}

MusikNennung musik_nennung_aus_datei(const std::filesystem::path& ffmpeg, const std::filesystem::path& pfad) {
  const auto text = ffmetadata_lesen(ffmpeg, pfad);
  if (!text) return {};
  return nennung_aus_ffmetadata(*text);
}

}  // namespace fieldreel::render
