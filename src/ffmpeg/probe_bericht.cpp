/*
 * Reads the report ffmpeg prints about an input into a ProbeErgebnis, and converts frame rates
 * into fractions. bericht_aufbau first splits the text into the duration line and the stream
 * lines; the helpers here then search single lines, so tag text does not reach them.
 * probe_auswerten gathers everything for the first real video stream and the first audio stream,
 * and probe_json serialises the result. The narrower readers for duration, size and rate parse the
 * text afresh and apply their own choice of stream. Values that cannot be read stay empty.
 */
#include "ffmpeg/probe_bericht.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <regex>
#include <vector>

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "ffmpeg/bericht_aufbau.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"

namespace fieldreel::ffmpeg {
namespace {

constexpr double FPS_MIN = 1.0;
constexpr double FPS_MAX = 480.0;
constexpr double NTSC_TOLERANZ = 0.0005;
// Just large enough for the NTSC rates, whose fractions have the denominator 1001.
constexpr std::int64_t FPS_NENNER_MAX = 1001;

// The duration of one report line, or nullopt when it holds no "Duration: H:M:S(.f)".
std::optional<double> dauer_in_zeile(std::string_view zeile) {
  static const std::regex dauer_muster(R"(Duration:\s*(\d+):(\d+):(\d+(?:\.\d+)?))");
  std::cmatch treffer;
  // The search gets a pointer range because a string_view need not end in a null character.
  // "Duration: N/A" does not match and gives nullopt.
  if (!std::regex_search(zeile.data(), zeile.data() + zeile.size(), treffer, dauer_muster)) return std::nullopt;
  const auto stunden = lies_double(treffer[1].str());
  const auto minuten = lies_double(treffer[2].str());
  const auto sekunden = lies_double(treffer[3].str());
  if (!stunden || !minuten || !sekunden) return std::nullopt;
  // "00:01:30.50" gives 0 * 3600 + 1 * 60 + 30.5 = 90.5 seconds.
  return *stunden * 3600 + *minuten * 60 + *sekunden;
}

bool enthaelt(std::string_view text, std::string_view teil) { return text.find(teil) != std::string_view::npos; }

// A number as ffmpeg prints rates: "29.97", "25", "90k" (thousands).
std::optional<double> rate_lesen(std::string_view wort) {
  double faktor = 1.0;
  if (!wort.empty() && wort.back() == 'k') {
    faktor = 1000.0;
    wort.remove_suffix(1);
  }
  auto wert = lies_double(wort);
  if (!wert) return std::nullopt;
  return *wert * faktor;
}

// The word before the first occurrence of " " + einheit that ends a field.
std::optional<double> zahl_vor(std::string_view zeile, std::string_view einheit) {
  std::string muster = " " + std::string(einheit);
  std::size_t suche = 0;
  while (true) {
    auto pos = zeile.find(muster, suche);
    if (pos == std::string_view::npos) return std::nullopt;
    std::size_t nach = pos + muster.size();
    // Without this check the unit would also match the start of a longer word.
    bool feldende = nach == zeile.size() || zeile[nach] == ',' || zeile[nach] == ' ';
    if (feldende) {
      // Walks back to the blank or comma before the number: in ", 25 fps," this isolates "25". If
      // the word is not a number, the search goes on with the next occurrence.
      std::size_t anfang = pos;
      while (anfang > 0 && zeile[anfang - 1] != ' ' && zeile[anfang - 1] != ',') --anfang;
      if (auto wert = rate_lesen(zeile.substr(anfang, pos - anfang))) return wert;
    }
    suche = pos + 1;
  }
}

std::optional<double> rate_pruefen(std::optional<double> wert) {
  // Both limits are inclusive. A tbr printed as "90k" arrives as 90000 and is dropped here.
  if (!wert || *wert < FPS_MIN || *wert > FPS_MAX) return std::nullopt;
  return ntsc_normalisieren(*wert);
}

std::optional<std::pair<int, int>> groesse_in(std::string_view zeile) {
  // Two to five digits on each side keep the codec tag "0x31637661" from passing as a size, since
  // only one digit stands before its x. The limit also keeps std::stoi within the range of int.
  static const std::regex muster(R"((^|[^0-9A-Za-z])([0-9]{2,5})x([0-9]{2,5})(?![0-9A-Za-z]))");
  std::cmatch treffer;
  if (!std::regex_search(zeile.data(), zeile.data() + zeile.size(), treffer, muster)) return std::nullopt;
  return std::make_pair(std::stoi(treffer[2].str()), std::stoi(treffer[3].str()));
}

// The first word after `marke` ("Video:", "Audio:"), lower case.
std::optional<std::string> wort_nach(std::string_view zeile, std::string_view marke) {
  auto pos = zeile.find(marke);
  if (pos == std::string_view::npos) return std::nullopt;
  std::string_view rest = trimmen(zeile.substr(pos + marke.size()));
  // "Video: h264 (High), yuv420p" gives "h264": a blank, a comma or a parenthesis ends the word.
  auto ende = rest.find_first_of(" ,(");
  std::string_view wort = rest.substr(0, ende);
  if (wort.empty()) return std::nullopt;
  return klein(wort);
}

// Field-order words share the parentheses with the colour names. "progressive" in particular
// consists of lower-case letters only and would otherwise be taken for a colour space.
bool ist_feldfolge(std::string_view teil) {
  static constexpr std::array<std::string_view, 5> woerter = {
      "progressive", "top first", "bottom first", "top coded first (swapped)", "bottom coded first (swapped)"};
  for (auto wort : woerter) {
    if (teil == wort) return true;
  }
  return false;
}

// True for an empty part as well, so farbe_lesen tests for that separately.
bool nur_klein_ziffern_striche(std::string_view teil) {
  for (char z : teil) {
    if (!((z >= 'a' && z <= 'z') || (z >= '0' && z <= '9') || z == '-')) return false;
  }
  return true;
}

// Empty parts are kept, so n separators always give n + 1 parts; farbe_lesen relies on this when
// it counts three names.
std::vector<std::string_view> teilen(std::string_view text, char trenner) {
  std::vector<std::string_view> teile;
  while (true) {
    auto pos = text.find(trenner);
    teile.push_back(trimmen(text.substr(0, pos)));
    if (pos == std::string_view::npos) break;
    text.remove_prefix(pos + 1);
  }
  return teile;
}

// Works along the line: codec field, pixel format, then the list in parentheses. "Video: h264
// (High), yuv420p(tv, bt709, progressive), 1920x1080" gives yuv420p, range tv, and bt709 for
// space, primaries and trc. Each early return keeps what was stored before it, so a pixel format
// without parentheses is still recorded.
void farbe_lesen(std::string_view zeile, Farbe& farbe) {
  auto pos = zeile.find("Video:");
  if (pos == std::string_view::npos) return;
  std::string_view rest = zeile.substr(pos + 6);
  // The codec field may hold parentheses with commas; its end is the first comma outside them.
  int tiefe = 0;
  std::size_t komma = std::string_view::npos;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '(') ++tiefe;
    else if (rest[i] == ')') --tiefe;
    else if (rest[i] == ',' && tiefe <= 0) {
      komma = i;
      break;
    }
  }
  if (komma == std::string_view::npos) return;
  rest = trimmen(rest.substr(komma + 1));
  auto wortende = rest.find_first_of(" ,(");
  farbe.pix_fmt = std::string(rest.substr(0, wortende));
  // Only a parenthesis directly after the pixel format describes its colours; one after a blank or
  // comma belongs to another field.
  if (wortende == std::string_view::npos || rest[wortende] != '(') return;
  // "top coded first (swapped)" has its own parentheses: take the closing one that balances.
  tiefe = 0;
  std::size_t schluss = std::string_view::npos;
  for (std::size_t i = wortende; i < rest.size(); ++i) {
    if (rest[i] == '(') ++tiefe;
    else if (rest[i] == ')' && --tiefe == 0) {
      schluss = i;
      break;
    }
  }
  if (schluss == std::string_view::npos) return;
  for (std::string_view teil : teilen(rest.substr(wortende + 1, schluss - wortende - 1), ',')) {
    if (teil == "tv" || teil == "pc") {
      farbe.range = std::string(teil);
      continue;
    }
    auto drei = teilen(teil, '/');
    // Three names appear when the values differ, in the order space, primaries, trc:
    // "bt2020nc/bt2020/smpte2084".
    if (drei.size() == 3) {
      farbe.space = std::string(drei[0]);
      farbe.primaries = std::string(drei[1]);
      farbe.trc = std::string(drei[2]);
      continue;
    }
    if (teil.empty() || ist_feldfolge(teil) || teil.substr(0, 7) == "unknown" || !nur_klein_ziffern_striche(teil))
      continue;
    // A single name stands for all three values.
    farbe.space = farbe.primaries = farbe.trc = std::string(teil);
  }
}

// ffmpeg's placeholder words and empty text count as not known, so they come out as null in
// probe_json.
void leer_zu_null(std::optional<std::string>& wert) {
  if (wert && (wert->empty() || *wert == "unknown" || *wert == "reserved")) wert.reset();
}

// The display-matrix rotation among a stream's side data.
std::optional<int> drehung_von(const BerichtStrom& strom) {
  constexpr std::string_view marke = "displaymatrix: rotation of ";
  for (const std::string_view zeile : strom.seitendaten) {
    if (!zeile.starts_with(marke)) continue;
    std::string_view rest = zeile.substr(marke.size());
    auto ende = rest.find(' ');
    // "displaymatrix: rotation of -90.00 degrees" gives -90. The first such line decides; if its
    // number cannot be read, later lines are not tried.
    if (auto grad = lies_double(rest.substr(0, ende))) return static_cast<int>(std::lround(*grad));
    return std::nullopt;
  }
  return std::nullopt;
}

bool ist_video(const BerichtStrom& strom) { return strom.art == "Video"; }
bool ist_titelbild(const BerichtStrom& strom) { return enthaelt(strom.zeile, "attached pic"); }

// True for 90, -90 and 270, false for 0 and 180. The absolute value is needed because -90 % 180 is
// -90 in C++.
bool ist_quer_gedreht(std::optional<int> grad) { return grad && std::abs(*grad) % 180 == 90; }

}  // namespace

// Replaces a rounded NTSC rate by its exact fraction, 29.97 by 30000/1001. The exact values lie
// within the tolerance of their own approximations, so applying this twice changes nothing.
double ntsc_normalisieren(double fps) {
  struct Paar {
    double naeherung;
    double exakt;
  };
  static constexpr std::array<Paar, 5> raten = {{{23.976, 24000.0 / 1001.0},
                                                 {23.98, 24000.0 / 1001.0},
                                                 {29.97, 30000.0 / 1001.0},
                                                 {59.94, 60000.0 / 1001.0},
                                                 {119.88, 120000.0 / 1001.0}}};
  for (const auto& paar : raten) {
    if (std::fabs(fps - paar.naeherung) <= NTSC_TOLERANZ) return paar.exakt;
  }
  return fps;
}

// The prefix names ffmpeg's file protocol explicitly, so a colon in the path is not read as the
// end of another protocol's name.
std::string ffmpeg_datei_adresse(const std::filesystem::path& pfad) { return "file:" + ffmpeg_pfad(pfad); }

std::vector<std::string> bericht_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                                        Eingabeform form) {
  const std::string eingabe = form == Eingabeform::datei_adresse ? ffmpeg_datei_adresse(quelle) : ffmpeg_pfad(quelle);
  // No output is named, so ffmpeg prints the report on its error output and then exits with an
  // error code; that code says nothing about whether the input was readable.
  return {ffmpeg.string(), "-hide_banner", "-nostdin", "-i", eingabe};
}

std::optional<double> dauer_aus_bericht(std::string_view text) {
  const BerichtAufbau aufbau = bericht_aufbau(text);
  return aufbau.dauer_zeile ? dauer_in_zeile(*aufbau.dauer_zeile) : std::nullopt;
}

std::optional<ProbeErgebnis> probe_auswerten(std::string_view text) {
  const BerichtAufbau aufbau = bericht_aufbau(text);
  // These point into the vector of aufbau, which must therefore stay unchanged until the function
  // ends.
  const BerichtStrom* video_strom = nullptr;
  const BerichtStrom* ton_strom = nullptr;
  for (const BerichtStrom& strom : aufbau.stroeme) {
    // A cover picture is listed as a video stream too, but must not supply size and rate. A file
    // with sound and only a cover therefore ends in nullopt below.
    if (!video_strom && ist_video(strom) && !ist_titelbild(strom)) video_strom = &strom;
    if (!ton_strom && strom.art == "Audio") ton_strom = &strom;
  }
  if (!video_strom) return std::nullopt;
  std::string_view video = video_strom->zeile;

  ProbeErgebnis ergebnis;
  static const std::regex bitrate_muster(R"(bitrate:\s*(\d+)\s*kb/s)");
  if (aufbau.dauer_zeile) {
    const std::string_view zeile = *aufbau.dauer_zeile;
    ergebnis.dauer = dauer_in_zeile(zeile);
    std::cmatch treffer;
    // The bitrate is taken only together with a readable duration.
    if (ergebnis.dauer &&
        std::regex_search(zeile.data(), zeile.data() + zeile.size(), treffer, bitrate_muster)) {
      if (auto kbps = lies_u64(treffer[1].str())) ergebnis.bitrate_kbps = static_cast<std::int64_t>(*kbps);
    }
  }

  if (auto groesse = groesse_in(video)) {
    ergebnis.breite = groesse->first;
    ergebnis.hoehe = groesse->second;
  }
  auto fps = zahl_vor(video, "fps");
  // tbr steps in only when no fps number was found. An fps value outside the limits is not
  // replaced by it, since the range check comes afterwards.
  if (!fps) fps = zahl_vor(video, "tbr");
  ergebnis.fps = rate_pruefen(fps);
  ergebnis.tbr = rate_pruefen(zahl_vor(video, "tbr"));
  ergebnis.video_codec = wort_nach(video, "Video:");
  if (ton_strom) {
    ergebnis.hat_ton = true;
    ergebnis.ton_codec = wort_nach(ton_strom->zeile, "Audio:");
  }
  static const std::regex sar_muster(R"(SAR (\d+):(\d+))");
  std::cmatch treffer;
  if (std::regex_search(video.data(), video.data() + video.size(), treffer, sar_muster)) {
    auto zaehler = lies_u64(treffer[1].str());
    auto nenner = lies_u64(treffer[2].str());
    // A ratio with a zero on either side, such as "0:1", carries no shape and leaves sar empty.
    if (zaehler && nenner && *zaehler > 0 && *nenner > 0) ergebnis.sar = treffer[1].str() + ":" + treffer[2].str();
  }
  farbe_lesen(video, ergebnis.farbe);
  for (auto* wert : {&ergebnis.farbe.pix_fmt, &ergebnis.farbe.range, &ergebnis.farbe.space,
                     &ergebnis.farbe.primaries, &ergebnis.farbe.trc})
    leer_zu_null(*wert);

  ergebnis.drehung_grad = drehung_von(*video_strom);
  // The stream line gives the stored size, while the result describes the picture as displayed. A
  // quarter turn therefore makes 1080x1920 out of 1920x1080 and SAR 3:4 out of 4:3.
  if (ist_quer_gedreht(ergebnis.drehung_grad)) {
    if (ergebnis.breite && ergebnis.hoehe) std::swap(*ergebnis.breite, *ergebnis.hoehe);
    if (ergebnis.sar) {
      auto doppelpunkt = ergebnis.sar->find(':');
      ergebnis.sar = ergebnis.sar->substr(doppelpunkt + 1) + ":" + ergebnis.sar->substr(0, doppelpunkt);
    }
  }
  return ergebnis;
}

nlohmann::json probe_json(const ProbeErgebnis& e) {
  nlohmann::json farbe = {{"pix_fmt", oder_null(e.farbe.pix_fmt)},
                          {"range", oder_null(e.farbe.range)},
                          {"space", oder_null(e.farbe.space)},
                          {"primaries", oder_null(e.farbe.primaries)},
                          {"trc", oder_null(e.farbe.trc)}};
  nlohmann::json json = {{"breite", oder_null(e.breite)},
                         {"hoehe", oder_null(e.hoehe)},
                         {"fps", oder_null(e.fps)},
                         {"dauer", oder_null(e.dauer)},
                         {"hat_ton", e.hat_ton},
                         {"video_codec", oder_null(e.video_codec)},
                         {"ton_codec", oder_null(e.ton_codec)},
                         {"bitrate_kbps", oder_null(e.bitrate_kbps)},
                         {"vfr", oder_null(e.vfr)},
                         {"farbe", farbe},
                         {"sar", oder_null(e.sar)},
                         {"tbr", oder_null(e.tbr)}};
  // Unlike the fields above, which become null when unset, these two keys are left out altogether.
  if (e.fps_mittel) json["fps_mittel"] = *e.fps_mittel;
  if (e.drehung_grad) json["drehung_grad"] = *e.drehung_grad;
  return json;
}

Bruch fps_bruch(double fps) {
  // The negated comparison also catches NaN. Such input gives 0/1, which fps_text prints as "0".
  if (!(fps > 0) || !std::isfinite(fps)) return Bruch{0, 1};
  // The double's exact value n/d, then the best approximation with d <= 1001
  // by continued fractions (ties to the lower-denominator convergent).
  int exponent = 0;
  double mantisse = std::frexp(fps, &exponent);
  using Gross = __int128;
  // A double has 53 significant bits, so scaling the mantissa by 2^53 gives an integer without
  // loss, and fps equals n * 2^(exponent - 53).
  Gross n = static_cast<Gross>(std::ldexp(mantisse, 53));
  Gross d = 1;
  int verschiebung = 53 - exponent;
  if (verschiebung > 0) {
    // Keeps the shift inside the 128-bit type; only rates below 2^-67 get here, and they count as
    // 0.
    if (verschiebung > 120) return Bruch{0, 1};
    d = static_cast<Gross>(1) << verschiebung;
  } else {
    n <<= -verschiebung;
  }
  // d is a power of two, so halving alone reduces the fraction fully: 25 ends as 25/1 and returns
  // just below.
  while (n % 2 == 0 && d % 2 == 0) {
    n /= 2;
    d /= 2;
  }
  if (d <= FPS_NENNER_MAX) return Bruch{static_cast<std::int64_t>(n), static_cast<std::int64_t>(d)};
  // p1/q1 is the latest convergent and p0/q0 the one before. The first round always sets q1 to 1,
  // so the division by q1 after the loop cannot hit zero. For 30000.0 / 1001.0 the rounds pass
  // 29/1, 30/1 and 989/33 and stop at 30000/1001.
  Gross p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  Gross zn = n, zd = d;
  while (true) {
    Gross a = zn / zd;
    Gross q2 = q0 + a * q1;
    if (q2 > FPS_NENNER_MAX) break;
    Gross p2 = p0 + a * p1;
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    Gross rest = zn - a * zd;
    zn = zd;
    zd = rest;
    if (zd == 0) break;
  }
  // The largest k for which q0 + k * q1 stays within 1001. This in-between fraction can lie closer
  // than the last convergent, so both are compared.
  Gross k = (FPS_NENNER_MAX - q0) / q1;
  Gross p_a = p0 + k * p1, q_a = q0 + k * q1;  // bound 1
  // |p1/q1 - n/d| <= |p_a/q_a - n/d|, compared exactly.
  auto abstand = [&](Gross p, Gross q) {
    Gross diff = p * d - n * q;
    return std::pair<Gross, Gross>{diff < 0 ? -diff : diff, q * d};
  };
  auto [a1, b1] = abstand(p1, q1);
  auto [a2, b2] = abstand(p_a, q_a);
  // Cross-multiplied instead of divided, so that no rounding decides between the two; a tie goes
  // to the convergent.
  bool zweite = a1 * b2 <= a2 * b1;
  return zweite ? Bruch{static_cast<std::int64_t>(p1), static_cast<std::int64_t>(q1)}
                : Bruch{static_cast<std::int64_t>(p_a), static_cast<std::int64_t>(q_a)};
}

std::string fps_text(double fps) {
  Bruch bruch = fps_bruch(fps);
  if (bruch.nenner == 1) return std::to_string(bruch.zaehler);
  return std::to_string(bruch.zaehler) + "/" + std::to_string(bruch.nenner);
}

std::optional<std::pair<int, int>> video_groesse_aus_bericht(std::string_view text) {
  // The loop binds directly to a member of the returned temporary, which keeps the whole
  // BerichtAufbau alive while it runs.
  for (const BerichtStrom& strom : bericht_aufbau(text).stroeme) {
    if (!ist_video(strom)) continue;
    auto groesse = groesse_in(strom.zeile);
    if (groesse && ist_quer_gedreht(drehung_von(strom))) std::swap(groesse->first, groesse->second);
    // The first video stream decides even when it shows no size or is a cover picture, unlike in
    // probe_auswerten.
    return groesse;
  }
  return std::nullopt;
}

std::optional<double> video_fps_aus_bericht(std::string_view text) {
  for (const BerichtStrom& strom : bericht_aufbau(text).stroeme) {
    if (!ist_video(strom)) continue;
    auto fps = zahl_vor(strom.zeile, "fps");
    // Here an unusable rate lets the search go on to the next video stream. The number is returned
    // as printed, so 29.97 is not turned into 30000/1001.
    if (fps && *fps >= FPS_MIN && *fps <= FPS_MAX) return fps;
  }
  return std::nullopt;
}

}  // namespace fieldreel::ffmpeg
