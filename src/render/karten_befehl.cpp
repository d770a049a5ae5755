/*
 * Builds the ffmpeg command lines for sections that are not cut from the recording: a slowly
 * zooming photo, or a sponsor card with logo and text. A graph function draws the picture up to
 * [vout], bild_ende fixes its length and names it [vend], and the caller's sound filter has to
 * supply [aend]; the shared output half maps these last two labels. Nothing is run here, the
 * commands are only returned.
 */
#include "render/karten_befehl.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render/filter_text.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;
using szenen::Bruch;

namespace {

// Full range to video range with BT.709, so that cards match the cut sections:
// the conversion (options of a scale) and the tags the frames then carry.
constexpr std::string_view BT709_TV = "out_range=tv:out_color_matrix=bt709";
// setparams sets tags and leaves the pixels alone, so it is right only after a scale with BT709_TV
// has converted them.
constexpr std::string_view BT709_TV_ANGABEN =
    "setparams=range=tv:colorspace=bt709:color_primaries=bt709:color_trc=bt709";

std::string video_bereich() {
  return "scale=" + std::string(BT709_TV) + ",format=yuv420p," + std::string(BT709_TV_ANGABEN);
}

// tpad repeats the last picture without end and trim stops after n frames, so the card has exactly
// n even if the graph before it delivers fewer. Without the trim the stream would never end.
std::string bild_ende(std::int64_t n) {
  return ";[vout]tpad=stop_mode=clone:stop=-1,trim=end_frame=" + std::to_string(n) + "[vend];";
}

// The output half of every card command: maps, the section encoding, progress.
void ausgabe_anhaengen(std::vector<std::string>& cmd, const std::string& graph, const KartenAusgabe& a) {
  cmd.insert(cmd.end(), {"-filter_complex", graph, "-map", "[vend]", "-map", "[aend]"});
  cmd.insert(cmd.end(), X264_OPTIONEN.begin(), X264_OPTIONEN.end());
  // Sound stays uncompressed in the section file, because AAC is encoded only in the final step
  // over the joined sections.
  cmd.insert(cmd.end(), {"-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2", "-progress", "pipe:1", "-nostats",
                         ffmpeg::ffmpeg_pfad(a.ziel)});
}

// An even size of at least 2 from a scaled length.
long long gerade(double laenge) { return std::max(2LL, 2 * std::llround(laenge / 2)); }

// `schrift` refers into the caller's TitelSchriften, so a line must not outlive them.
struct Zeile {
  std::string text;
  const std::optional<std::string>& schrift;
  double groesse_px;
  const char* farbe;
  double y_px;
};

std::string drawtext(const Zeile& z) {
  // The font path stands outside quotes and needs filter_wert, the text stands inside quotes and
  // needs _titel_text; the two escapings cannot be exchanged. Without a font file the choice is
  // left to drawtext.
  const std::string schrift = z.schrift ? "fontfile=" + filter_wert(*z.schrift) + ":" : "";
  return "drawtext=" + schrift + "text='" + _titel_text(z.text) + "':fontsize=" + dezimal(z.groesse_px, 1) +
         ":fontcolor=" + z.farbe + ":x=(w-tw)/2:y=" + dezimal(z.y_px, 1);
}

std::vector<Zeile> vorspann_zeilen(const SponsorKarte& k, double h, const TitelSchriften& s) {
  // Sizes and positions are shares of the height, so the layout grows with the output. At 1080
  // with a logo the name stands at 626.4 in size 81, and the next line at 626.4 + 1.35 × 81 =
  // 735.75. The optional text line comes last, so leaving it out moves nothing.
  const double name_y = k.logo ? 0.58 * h : 0.36 * h;
  const double name_groesse = k.logo ? 0.075 * h : 0.1 * h;
  const double darunter = name_y + 1.35 * name_groesse;
  std::vector<Zeile> zeilen{{k.name, s.titel, name_groesse, "white", name_y},
                            {SPONSOR_PRAESENTIERT, s.zeile, 0.042 * h, "0xe7efe6", darunter}};
  if (k.textzeile) zeilen.push_back({*k.textzeile, s.zeile, 0.036 * h, "0xf2b632", darunter + 0.075 * h});
  return zeilen;
}

std::vector<Zeile> abspann_zeilen(const SponsorKarte& k, double h, const TitelSchriften& s) {
  // These positions do not build on each other as in the intro; the last line stays at 0.88 of the
  // height with or without a logo.
  return {{SPONSOR_PRAESENTIERT_VON, s.zeile, 0.042 * h, "0xe7efe6", (k.logo ? 0.17 : 0.33) * h},
          {k.name, s.titel, (k.logo ? 0.06 : 0.09) * h, "white", (k.logo ? 0.66 : 0.41) * h},
          {SPONSOR_ERSTELLT_MIT, s.zeile, 0.026 * h, "0x8fa293", 0.88 * h}};
}

}  // namespace

std::string foto_graph(const KartenAusgabe& a) {
  // zoompan works on a picture of twice the card's size, so its window can move in steps of half
  // an output pixel.
  const std::string w2 = std::to_string(2 * a.breite);
  const std::string h2 = std::to_string(2 * a.hoehe);
  const std::string rate = rate_text(a.fps);
  // Between n frames lie n - 1 steps, so the zoom spreads over the whole card: 100 frames make 99
  // steps. The lower limit of 1 keeps a card of one frame from dividing by zero.
  const std::string m = std::to_string(std::max<std::int64_t>(1, a.n - 1));
  // The photo reaches video range once, in the pass that scales it to twice the
  // card's size: the zoom then works on converted pictures, and no frame of the
  // card is converted again (a tenth of the card's time at 1080p).
  return "[0:v]scale=" + w2 + ":" + h2 + ":force_original_aspect_ratio=decrease:flags=lanczos:" +
         std::string(BT709_TV) + ",format=yuv420p,pad=" + w2 + ":" + h2 +
         ":(ow-iw)/2:(oh-ih)/2:color=black,setsar=1,loop=loop=" + std::to_string(a.n - 1) +
         ":size=1,zoompan=z='1+" + dezimal(FOTO_ZOOM, 2) + "*on/" + m +
         "':d=1:x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':s=" + std::to_string(a.breite) + "x" +
         std::to_string(a.hoehe) + ":fps=" + rate + "," + std::string(BT709_TV_ANGABEN) +
         ",setsar=1[vf];[vf]null[vout]" + bild_ende(a.n) + a.ton;
}

std::vector<std::string> foto_befehl(const fs::path& bild, const KartenAusgabe& a) {
  // `-framerate` is an input option and must stand before the picture that bild_eingabe appends.
  std::vector<std::string> cmd = {a.ffmpeg.string(), "-y", "-framerate", rate_text(a.fps)};
  bild_eingabe(cmd, bild);
  ausgabe_anhaengen(cmd, foto_graph(a), a);
  return cmd;
}

std::optional<SponsorKartenWahl> sponsor_karte_fuer(const std::optional<SponsorAuswahl>& auswahl,
                                                    const nlohmann::json& rolle) {
  if (!auswahl || !rolle.is_string()) return std::nullopt;
  if (rolle == "vorspann" && auswahl->vorspann) {
    const SponsorVorspann& v = *auswahl->vorspann;
    return SponsorKartenWahl{SponsorRolle::vorspann, {v.name, v.textzeile, v.logo}};
  }
  if (rolle == "abspann" && auswahl->abspann) {
    const SponsorAbspann& a = *auswahl->abspann;
    // The outro has no text line of its own, and abspann_zeilen does not read that field.
    return SponsorKartenWahl{SponsorRolle::abspann, {a.name, std::nullopt, a.logo}};
  }
  return std::nullopt;
}

std::string sponsor_graph(SponsorRolle rolle, const SponsorKarte& k, const KartenAusgabe& a,
                          const TitelSchriften& schriften) {
  const double w = static_cast<double>(a.breite);
  const double h = static_cast<double>(a.hoehe);
  std::string graph = "[0:v]format=rgb24[grund];";
  std::string eingang = "[grund]";
  // sponsor_karte_befehl adds the logo as second input under the same condition; if the two
  // differed, [1:v] would name an input that is not there. Testing the size also keeps the
  // divisions below from dividing by zero.
  if (k.logo && k.logo->breite_px > 0 && k.logo->hoehe_px > 0) {
    const double mitte = (rolle == SponsorRolle::vorspann ? 0.36 : 0.46) * h;
    const double hmax = (rolle == SponsorRolle::vorspann ? 0.34 : 0.30) * h;
    const double bw = static_cast<double>(k.logo->breite_px);
    const double bh = static_cast<double>(k.logo->hoehe_px);
    // The tightest limit wins and the proportions stay. A 400×200 logo on a 1920×1080 intro gives
    // 960/400 = 2.4, 367.2/200 = 1.836 and 3.0; 1.836 makes it 734×368 after rounding to even
    // sizes, placed at x = 593, y = 205.
    const double faktor = std::min({0.5 * w / bw, hmax / bh, 3.0});
    const long long lw = gerade(bw * faktor);
    const long long lh = gerade(bh * faktor);
    graph += "[1:v]format=rgba,scale=" + std::to_string(lw) + ":" + std::to_string(lh) +
             ":flags=lanczos[spLogo];[grund][spLogo]overlay=x=" + std::to_string((a.breite - lw) / 2) +
             ":y=" + std::to_string(std::llround(mitte - static_cast<double>(lh) / 2)) + ":format=rgb[mitLogo];";
    eingang = "[mitLogo]";
  }
  const std::vector<Zeile> zeilen =
      rolle == SponsorRolle::vorspann ? vorspann_zeilen(k, h, schriften) : abspann_zeilen(k, h, schriften);
  std::string kette;
  for (const Zeile& zeile : zeilen) kette += (kette.empty() ? "" : ",") + drawtext(zeile);
  const double d = (Bruch(a.n) / a.fps).als_double();
  // At most a quarter of the card for each fade, so the two never overlap and at least half the
  // time is shown in full: a card of 2 s fades for 0.5 s at most.
  const double b = std::min(SPONSOR_BLENDE_S, d / 4);
  // Conversion to video range comes last, so that logo, text and fades are still drawn on the RGB
  // picture.
  kette += ",fade=t=in:st=0:d=" + dezimal(b, 3) + ",fade=t=out:st=" + dezimal(std::max(0.0, d - b), 3) +
           ":d=" + dezimal(b, 3) + "," + video_bereich();
  return graph + eingang + kette + "[vout]" + bild_ende(a.n) + a.ton;
}

std::vector<std::string> sponsor_karte_befehl(SponsorRolle rolle, const SponsorKarte& k, const KartenAusgabe& a,
                                              const TitelSchriften& schriften) {
  // The colour source is input 0 and has no end of its own; the trim in bild_ende stops it.
  std::vector<std::string> cmd = {a.ffmpeg.string(), "-y", "-f", "lavfi", "-i",
                                  std::string("color=c=") + SPONSOR_GRUND + ":s=" + std::to_string(a.breite) + "x" +
                                      std::to_string(a.hoehe) + ":r=" + rate_text(a.fps)};
  if (k.logo && k.logo->breite_px > 0 && k.logo->hoehe_px > 0) bild_eingabe(cmd, k.logo->pfad);
  ausgabe_anhaengen(cmd, sponsor_graph(rolle, k, a, schriften), a);
  return cmd;
}

}  // namespace fieldreel::render
