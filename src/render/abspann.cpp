/*
 * Chooses and checks the credit lines, then builds the ffmpeg commands that make an end card and
 * join it to the video. karten_zeilen settles the lines; abspann_graph refers to them through the
 * names from zeilen_datei, so those text files must exist before the card command runs. The
 * picture taken by letztes_bild_befehl is the card's background and has to be made first. Once the
 * card exists, the parameter sets of both files can be read with h264_parameter_befehl and
 * h264_parameter_aus_annexb, and one of the two join commands finishes the export.
 */
#include "render/abspann.hpp"

#include <algorithm>
#include <cmath>

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render/musik_metadaten.hpp"
#include "render/render_konstanten.hpp"
#include "render/verbinden.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;
using nlohmann::json;
using szenen::Bruch;

namespace {

constexpr std::string_view ZEILE3 = "Für dieses Video gekürzt, abgemischt und mit den Szenen synchronisiert.";

// A value that is not a string counts as empty, so the callers need to test for empty text alone.
std::string feld(const json& credit, std::string_view name) {
  const json& wert = mitglied(credit, name);
  return wert.is_string() ? einzeilig(wert.get_ref<const std::string&>(), NENNUNG_ZEILE_ZEICHEN) : std::string();
}

bool beginnt_ohne_gross_klein(std::string_view text, std::string_view anfang) {
  return text.size() >= anfang.size() && klein(text.substr(0, anfang.size())) == klein(anfang);
}

// Removes at most one scheme, in upper or lower case, and leaves the rest of the address as
// written.
std::string ohne_schema(std::string adresse) {
  for (std::string_view schema : {"https://", "http://"})
    if (beginnt_ohne_gross_klein(adresse, schema)) return adresse.substr(schema.size());
  return adresse;
}

bool hat_steuerzeichen(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Codepunkt punkt = lies_codepunkt(text, pos);
    // A length of 0 counts as a control character; without this return, pos would stop advancing
    // and the loop would not end.
    if (punkt.laenge == 0) return true;
    if (ist_steuerzeichen(punkt.wert)) return true;
    pos += punkt.laenge;
  }
  return false;
}

// The colour matrix names of the scaler, by the probed colour space.
std::optional<std::string_view> matrix_name(const std::optional<std::string>& raum) {
  if (!raum) return std::nullopt;
  static constexpr std::pair<std::string_view, std::string_view> MATRIX[] = {
      {"bt709", "bt709"},   {"bt470bg", "bt470"},     {"smpte170m", "smpte170m"},
      {"bt2020nc", "bt2020"}, {"smpte240m", "smpte240m"}, {"fcc", "fcc"}};
  for (const auto& [raum_name, matrix] : MATRIX)
    if (*raum == raum_name) return matrix;
  // A colour space outside the table gives no name, and abspann_graph then leaves the matrix
  // option out.
  return std::nullopt;
}

std::string zwei_stellen(double wert) { return zahl_text(wert, 2); }

}  // namespace

// A value that is not a string compares unequal, so such a credit is treated as other people's
// music.
bool ist_eigene_musik(const json& credit) { return mitglied(credit, "quelle") == "eigen"; }

// One bad line rejects the whole list. An empty list is valid and gives an empty vector, not
// nullopt.
std::optional<std::vector<std::string>> abspann_zeilen_pruefen(const json& zeilen) {
  if (!zeilen.is_array() || zeilen.size() > NENNUNG_ZEILEN_MAX) return std::nullopt;
  std::vector<std::string> geprueft;
  for (const json& zeile : zeilen) {
    if (!zeile.is_string()) return std::nullopt;
    const std::string& text = zeile.get_ref<const std::string&>();
    if (!ist_gueltiges_utf8(text) || anzahl_zeichen_utf8(text) > NENNUNG_ZEILE_ZEICHEN || hat_steuerzeichen(text))
      return std::nullopt;
    geprueft.push_back(text);
  }
  return geprueft;
}

std::vector<std::string> abspann_zeilen(const json& credit) {
  if (ist_eigene_musik(credit)) {
    const std::string titel = feld(credit, "titel");
    if (titel.empty()) return {};
    return {"Musik: " + titel};
  }
  const std::string lizenz = feld(credit, "lizenz");
  const std::string kurz = feld(credit, "lizenz_kurz");
  const std::string adresse = ohne_schema(feld(credit, "lizenz_url"));
  const bool cc0 = beginnt_ohne_gross_klein(lizenz, "cc0") || beginnt_ohne_gross_klein(kurz, "CC0");
  // The short licence name is preferred and the full one is the fallback. The address is added
  // after " · " unless it is empty or the licence is CC0.
  const std::string kurz_name = kurz.empty() ? lizenz : kurz;
  const std::string lizenz_zeile = cc0 || adresse.empty() ? kurz_name : kurz_name + " · " + adresse;

  std::vector<std::string> zeilen;
  // The comparison holds for the JSON value true alone; a text "true" or a number 1 does not
  // suppress the credit.
  if (mitglied(credit, "nennung_unterdrueckt") == true) {
    zeilen.emplace_back(trimmen("Musik lizenziert unter " + lizenz_zeile));
  } else {
    std::string erste = "Musik: „" + feld(credit, "titel") + "“ – " + feld(credit, "kuenstler");
    const std::string quelle = feld(credit, "quelle_name");
    if (!quelle.empty()) erste += " (" + quelle + ")";
    zeilen.push_back(std::move(erste));
    zeilen.push_back(lizenz_zeile);
  }
  zeilen.emplace_back(ZEILE3);
  // Drops the licence line when the credit names neither a licence nor an address.
  std::erase_if(zeilen, [](const std::string& zeile) { return trimmen(zeile).empty(); });
  return zeilen;
}

// Given lines are checked before the credit, so a bad line is reported even when the music would
// be refused as well. Given lines never replace the needed facts: own music without a title, or an
// unsuppressed credit without text, throws all the same.
std::vector<std::string> karten_zeilen(const json& credit, const std::optional<std::vector<std::string>>& gegeben) {
  if (gegeben) {
    if (gegeben->size() > NENNUNG_ZEILEN_MAX)
      throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Hoechstens drei Zeilen.");
    if (!abspann_zeilen_pruefen(json(*gegeben)))
      throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Ungueltige Zeile.");
  }
  std::vector<std::string> zeilen;
  if (ist_eigene_musik(credit)) {
    const std::vector<std::string> standard = abspann_zeilen(credit);
    if (standard.empty()) throw ffmpeg::RenderFehler(CODE_OHNE_MUSIK, EIGENE_MUSIK_OHNE_TITEL_TEXT);
    // Two or three given lines are ignored for own music and the default line is used.
    zeilen = gegeben && gegeben->size() == 1 ? *gegeben : standard;
  } else {
    const json& text = mitglied(credit, "credit_text");
    const bool hat_text = text.is_string() && !trimmen(text.get_ref<const std::string&>()).empty();
    if (mitglied(credit, "nennung_unterdrueckt") != true && !hat_text)
      throw ffmpeg::RenderFehler(CODE_MUSIK_NENNUNG, OHNE_NENNUNG_TEXT);
    zeilen = gegeben && !gegeben->empty() ? *gegeben : abspann_zeilen(credit);
  }
  // Given lines may all be blank, and then the result is empty; abspann_graph draws the dark band
  // without text.
  std::erase_if(zeilen, [](const std::string& zeile) { return unicode_trimmen(zeile).empty(); });
  return zeilen;
}

// Takes the smaller of a height limit and a width limit that counts each character as 0.55 of the
// font size. At 1920 × 1080, 40 characters give min(48.6, 80.3), so 48; 80 characters give
// min(48.6, 40.1), so 40. An empty line counts as one character, and the floor of 8 wins even
// where a long line no longer fits.
int abspann_schriftgroesse(int breite, int hoehe, std::string_view zeile) {
  const double zeichen = static_cast<double>(std::max<std::size_t>(1, anzahl_zeichen_utf8(zeile)));
  const double groesse = std::min(hoehe * 0.045, breite * 0.92 / zeichen / 0.55);
  return std::max(8, static_cast<int>(std::floor(groesse)));
}

// 25 gives 100 frames; 30000/1001 gives 119.88, rounded to 120. The graph's trim and the silence
// in abspann_befehl both use this count, so picture and sound end together.
std::int64_t abspann_bilder(const Bruch& fps) {
  return std::max<std::int64_t>(1, (Bruch(4) * fps).gerundet());
}

std::string zeilen_datei(std::size_t j) { return "zeile" + std::to_string(j) + ".txt"; }

std::string abspann_graph(const KartenAngaben& a) {
  std::string skalieren = "scale=" + std::to_string(a.breite) + ":" + std::to_string(a.hoehe);
  if (const auto matrix = matrix_name(a.farbe.space)) skalieren += ":out_color_matrix=" + std::string(*matrix);
  if (a.farbe.range == "tv" || a.farbe.range == "pc") skalieren += ":out_range=" + *a.farbe.range;
  std::string sar = "0";
  if (a.sar) {
    sar = *a.sar;
    // A colon separates options in a filter, so "1:1" has to be written "1/1".
    std::replace(sar.begin(), sar.end(), ':', '/');
  }
  std::vector<std::string> filter = {skalieren, "setsar=" + sar,
                                     "drawbox=y=ih*0.30:h=ih*0.40:w=iw:color=black@0.72:t=fill"};
  // Line centres as shares of the height, one row per line count: two lines sit at 0.45 and 0.55.
  // All lie inside the band, which runs from 0.30 to 0.70.
  static constexpr double MITTEN[3][3] = {{0.5, 0, 0}, {0.45, 0.55, 0}, {0.4, 0.5, 0.6}};
  // The cap at three keeps the index into MITTEN in range; with no lines the loop does not run, so
  // row l - 1 is not read.
  const std::size_t l = std::min<std::size_t>(a.zeilen.size(), 3);
  const std::string schrift = a.schrift ? "fontfile=" + *a.schrift + ":" : "";
  for (std::size_t j = 0; j < l; ++j) {
    filter.push_back("drawtext=" + schrift + "expansion=none:textfile=" + zeilen_datei(j + 1) +
                     ":fontsize=" + std::to_string(abspann_schriftgroesse(a.breite, a.hoehe, a.zeilen[j])) +
                     ":fontcolor=white:x=(w-tw)/2:y=h*" + zwei_stellen(MITTEN[l - 1][j]) + "-th/2");
  }
  filter.push_back("format=yuv420p");
  // The looped picture has no end of its own, so this trim is what ends the card's video.
  filter.push_back("trim=end_frame=" + std::to_string(abspann_bilder(a.fps)));
  std::string graph = "[0:v]";
  for (std::size_t i = 0; i < filter.size(); ++i) graph += (i > 0 ? "," : "") + filter[i];
  return graph + "[v]";
}

// Reading starts one second before the end, and each frame overwrites the same picture file, so
// the last one decoded remains.
std::vector<std::string> letztes_bild_befehl(const fs::path& ffmpeg, const fs::path& quelle, const fs::path& bild) {
  return {ffmpeg.string(), "-y", "-sseof", "-1", "-i", ffmpeg::ffmpeg_pfad(quelle), "-map", "0:v:0", "-an",
          "-update", "1", ffmpeg::ffmpeg_pfad(bild)};
}

std::vector<std::string> abspann_befehl(const fs::path& ffmpeg, const KartenAngaben& a, const fs::path& bild,
                                        const fs::path& karte) {
  std::vector<std::string> cmd = {ffmpeg.string(), "-y", "-loop", "1", "-framerate", rate_text(a.fps),
                                  "-i", ffmpeg::ffmpeg_pfad(bild)};
  if (a.mit_ton) {
    // The length comes from the frame count, not from 4 seconds: 120 frames at 30000/1001 need
    // 4.004 s. This silence is input 1, which is why "1:a" is mapped under the same condition.
    cmd.insert(cmd.end(), {"-f", "lavfi", "-t", bruch_text(Bruch(abspann_bilder(a.fps)) / a.fps, 6), "-i",
                           "anullsrc=r=48000:cl=stereo"});
  }
  cmd.insert(cmd.end(), {"-filter_complex", abspann_graph(a), "-map", "[v]"});
  if (a.mit_ton) cmd.insert(cmd.end(), {"-map", "1:a"});
  cmd.insert(cmd.end(), X264_OPTIONEN.begin(), X264_OPTIONEN.end());
  // These options label the stream with the probed colour facts; a fact that was not probed gets
  // no option.
  const std::pair<const char*, const std::optional<std::string>*> farben[] = {{"-color_range", &a.farbe.range},
                                                                             {"-colorspace", &a.farbe.space},
                                                                             {"-color_primaries", &a.farbe.primaries},
                                                                             {"-color_trc", &a.farbe.trc}};
  for (const auto& [option, wert] : farben)
    if (*wert) cmd.insert(cmd.end(), {option, **wert});
  if (a.mit_ton) cmd.insert(cmd.end(), {"-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2"});
  cmd.insert(cmd.end(), {"-movflags", "+faststart", ffmpeg::ffmpeg_pfad(karte)});
  return cmd;
}

bool passt_in_liste(const fs::path& pfad) {
  const std::string text = ffmpeg::ffmpeg_pfad(pfad);
  return std::none_of(text.begin(), text.end(), [](char zeichen) {
    // Where char is signed, the UTF-8 bytes of an umlaut are negative and would pass as below 0x20
    // without this conversion.
    const auto byte = static_cast<unsigned char>(zeichen);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::string export_liste_text(const fs::path& quelle, const fs::path& karte) {
  return "ffconcat version 1.0\nfile '" + concat_name(ffmpeg::ffmpeg_pfad(quelle)) + "'\nfile '" +
         concat_name(ffmpeg::ffmpeg_pfad(karte)) + "'\n";
}

// The list is input 0 and supplies picture and sound; the source is opened again as input 1 for
// its metadata alone. "-safe 0" lets the list hold absolute paths, and the "?" lets a video
// without sound through.
std::vector<std::string> schnell_verbinden_befehl(const fs::path& ffmpeg, const fs::path& liste, const fs::path& quelle,
                                                  const fs::path& ziel) {
  return {ffmpeg.string(), "-y",     "-f",   "concat", "-safe",     "0",          "-i", ffmpeg::ffmpeg_pfad(liste),
          "-i",            ffmpeg::ffmpeg_pfad(quelle), "-map", "0:v", "-map", "0:a?", "-map_metadata", "1",
          "-c",            "copy",   "-movflags", "+faststart", ffmpeg::ffmpeg_pfad(ziel)};
}

// The concat filter needs the same streams from both inputs, so mit_ton may be true only if source
// and card both have sound. Their picture sizes must match too, which the card's scale filter
// provides for when given the source's size.
std::vector<std::string> langsam_verbinden_befehl(const fs::path& ffmpeg, const fs::path& quelle, const fs::path& karte,
                                                  bool mit_ton, const fs::path& ziel) {
  std::vector<std::string> cmd = {ffmpeg.string(), "-y", "-i", ffmpeg::ffmpeg_pfad(quelle), "-i",
                                  ffmpeg::ffmpeg_pfad(karte), "-filter_complex"};
  if (mit_ton) {
    cmd.insert(cmd.end(), {"[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[v][a]", "-map", "[v]", "-map", "[a]", "-c:a",
                           "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2"});
  } else {
    cmd.insert(cmd.end(), {"[0:v][1:v]concat=n=2:v=1:a=0[v]", "-map", "[v]"});
  }
  cmd.insert(cmd.end(), {"-map_metadata", "0", "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt",
                         "yuv420p", "-movflags", "+faststart", "-progress", "pipe:1", "-nostats",
                         ffmpeg::ffmpeg_pfad(ziel)});
  return cmd;
}

// The bitstream filter replaces length prefixes by start codes and puts the parameter sets in
// front of the key frame, so one copied frame is enough to read them.
std::vector<std::string> h264_parameter_befehl(const fs::path& ffmpeg, const fs::path& datei) {
  return {ffmpeg.string(), "-hide_banner", "-v", "error", "-nostdin", "-i", ffmpeg::ffmpeg_pfad(datei), "-map",
          "0:v:0", "-c:v", "copy", "-bsf:v", "h264_mp4toannexb", "-frames:v", "1", "-f", "h264", "pipe:1"};
}

// An empty stream gives nullopt, while a stream without parameter sets gives an empty list, so the
// caller can tell the two apart.
std::optional<std::vector<std::string>> h264_parameter_aus_annexb(std::string_view strom) {
  if (strom.empty()) return std::nullopt;
  // The explicit length is needed because the literal begins with zero bytes and would otherwise
  // be read as empty.
  constexpr std::string_view START{"\0\0\1", 3};
  std::vector<std::string> saetze;
  std::size_t anfang = strom.find(START);
  while (anfang != std::string_view::npos) {
    anfang += START.size();
    const std::size_t naechster = strom.find(START, anfang);
    // The unit runs to the next start code or to the end of the stream. A four-byte start code
    // leaves its first zero at the end of this unit, and the trimming below removes it.
    std::string_view einheit = strom.substr(anfang, naechster == std::string_view::npos ? naechster : naechster - anfang);
    while (!einheit.empty() && einheit.back() == '\0') einheit.remove_suffix(1);
    if (!einheit.empty()) {
      // The low five bits of the first byte are the unit type: 0x67 gives 7 and 0x68 gives 8,
      // while 0x65 gives 5 and is skipped.
      const int typ = static_cast<unsigned char>(einheit.front()) & 31;
      if (typ == 7 || typ == 8) saetze.emplace_back(einheit);
    }
    anfang = naechster;
  }
  return saetze;
}

}  // namespace fieldreel::render
