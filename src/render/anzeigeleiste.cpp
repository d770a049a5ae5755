/*
 * Builds the ffmpeg filter steps that draw the score bar over a segment. The widest score of the
 * render fixes the score column, leisten_layout then places all columns, and
 * anzeigeleiste_schritte turns them into steps: background box, divider, logos, then the texts.
 * Each step reads the label the previous one wrote, tracked in cur, and the last one writes ende.
 * Columns count from the bar's left edge, so the outer margin is added only when a step is
 * written.
 */
#include "render/anzeigeleiste.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/text.hpp"
#include "render/filter_text.hpp"
#include "render/team_kuerzel.hpp"
#include "scenes/tore.hpp"

namespace fieldreel::render {

namespace {

// The bar's base sizes at REFERENCE_WIDTH.
constexpr int RAND = 14, INNEN = 9, LOGO = 26, KUERZEL_SPALTE = 44, STAND_SPALTE = 58, UHR_SPALTE = 60, LUECKE = 6,
              HOEHE = 38, KUERZEL_SCHRIFT = 17, STAND_SCHRIFT = 23, UHR_SCHRIFT = 18, STAND_LUFT = 4;

// Each base size is rounded on its own, and positions are sums of rounded sizes; at scale 3/2 the
// margin 14 becomes 21.
long long px(const szenen::Bruch& skala, long long wert) {
  return static_cast<long long>((szenen::Bruch(wert) * skala).gerundet());
}

// Used for vertical centring: an odd remainder such as 15 gives 7, which leaves the extra pixel
// below.
long long halb_abgerundet(long long wert) { return (szenen::Bruch(wert) / szenen::Bruch(2)).abgerundet(); }

std::string z(long long wert) { return std::to_string(wert); }

std::string name_von(const nlohmann::json& teams, const char* seite) {
  if (!teams.is_object()) return {};
  const auto stelle = teams.find(seite);
  if (stelle == teams.end() || !stelle->is_string()) return {};
  return stelle->get<std::string>();
}

}  // namespace

// At scale 1 the usual width is 58. For a score like 10:2 with a text bound of 56.2 px the column
// becomes max(58, 57 + 2 * 4) = 65.
long long stand_spalte_px(const szenen::Bruch& s, const szenen::Spielstand& breitester, const StandZeichen& zeichen) {
  const long long ueblich = px(s, STAND_SPALTE);
  if (breitester.home >= 0 && breitester.home <= 9 && breitester.away >= 0 && breitester.away <= 9) return ueblich;
  const double text_px = hoechstens_px(stand_breite(zeichen, breitester.home, breitester.away),
                                       static_cast<double>(px(s, STAND_SCHRIFT)));
  return std::max(ueblich, static_cast<long long>(std::ceil(text_px)) + 2 * px(s, STAND_LUFT));
}

// Walks x from left to right and records where each visible column starts. At scale 1 with
// everything shown: home logo 9, home abbreviation 41, score 85, away abbreviation 143, away logo
// 193, divider 225, clock 232, and a width of 301.
LeistenLayout leisten_layout(const szenen::Bruch& s, bool home_logo, bool away_logo, const Anzeige& show,
                             std::optional<long long> stand_spalte) {
  LeistenLayout l;
  l.rand = px(s, RAND);
  l.hoehe = px(s, HOEHE);
  l.logo = px(s, LOGO);
  l.stand_breite = stand_spalte.value_or(px(s, STAND_SPALTE));
  const long long innen = px(s, INNEN), luecke = px(s, LUECKE);
  long long x = innen;
  bool davor = false;
  if (show.logos && home_logo) {
    l.logo_home = x;
    x += l.logo + luecke;
    davor = true;
  }
  if (show.score) {
    l.kuerzel_home = x;
    x += px(s, KUERZEL_SPALTE);
    l.stand = x;
    x += l.stand_breite;
    l.kuerzel_gast = x;
    x += px(s, KUERZEL_SPALTE) + luecke;
    davor = true;
  }
  if (show.logos && away_logo) {
    l.logo_gast = x;
    x += l.logo;
    davor = true;
  }
  if (show.clock) {
    // The divider separates the clock from something to its left; a clock on its own starts at the
    // inner margin and makes the bar 9 + 60 + 9 = 78 wide at scale 1.
    if (davor) {
      x += luecke;
      l.trenner = x;
      x += px(s, 1) + luecke;
    }
    l.uhr = x;
    x += px(s, UHR_SPALTE);
    davor = true;
  }
  l.breite = x + innen;
  l.leer = !davor;
  return l;
}

std::vector<std::string> anzeigeleiste_schritte(const SegmentFilterAngaben& a, const std::string& start,
                                                const std::string& ende) {
  const szenen::Bruch& s = a.ui_scale;
  // The whole render shares one bar: the score only grows, so the score after
  // the last goal is the widest.
  const szenen::Spielstand breitester =
      szenen::compute_score_at(a.tor_markers, std::numeric_limits<double>::infinity());
  const long long stand_spalte = stand_spalte_px(s, breitester, a.stand_zeichen.value_or(STAND_ZEICHEN_GESCHAETZT));
  const LeistenLayout l = leisten_layout(s, a.logo_indices.home.has_value(), a.logo_indices.away.has_value(), a.show,
                                         stand_spalte);
  // The null filter passes the picture through unchanged, which keeps the labels start and ende
  // connected in the graph.
  if (l.leer) return {start + "null" + ende};
  std::vector<std::string> schritte;
  const long long m = l.rand;
  schritte.push_back(start + "drawbox=x=" + z(m) + ":y=" + z(m) + ":w=" + z(l.breite) + ":h=" + z(l.hoehe) +
                     ":color=black@0.62:t=fill[bar]");
  std::string cur = "[bar]";
  if (l.trenner) {
    // The width is held at 1 or more because drawbox reads a width of 0 as the full input width,
    // which a small scale could otherwise round to. At scale 1 the line is 38 - 16 = 22 high.
    schritte.push_back(cur + "drawbox=x=" + z(m + *l.trenner) + ":y=" + z(m + px(s, 8)) +
                       ":w=" + z(std::max<long long>(1, px(s, 1))) + ":h=" + z(l.hoehe - px(s, 16)) +
                       ":color=white@0.30:t=fill[div]");
    cur = "[div]";
  }
  const std::string logo_y = z(m + halb_abgerundet(l.hoehe - l.logo));
  // Adds two steps, scaling the logo input to a square and laying it over the picture so far.
  // Without an input or a column it adds nothing and cur stays, so the next step attaches to the
  // last label really written.
  auto logo = [&](std::optional<int> eingang, std::optional<long long> spalte, const char* name, const char* aus) {
    if (!eingang || !spalte) return;
    schritte.push_back("[" + z(*eingang) + ":v]scale=" + z(l.logo) + ":" + z(l.logo) + "[" + name + "]");
    schritte.push_back(cur + "[" + name + "]overlay=" + z(m + *spalte) + ":" + logo_y + "[" + aus + "]");
    cur = std::string("[") + aus + "]";
  };
  logo(a.show.logos ? a.logo_indices.home : std::nullopt, l.logo_home, "logoHome", "vhome");
  logo(a.show.logos ? a.logo_indices.away : std::nullopt, l.logo_gast, "logoAway", "vaway");

  std::vector<std::string> texte;
  // tw is the text width that drawtext works out itself, so centring needs no measuring here:
  // column 85, width 58 and margin 14 give "99+(58-tw)/2".
  auto mitte = [&](long long spalte, long long breite) { return z(m + spalte) + "+(" + z(breite) + "-tw)/2"; };
  if (l.kuerzel_home && l.stand && l.kuerzel_gast) {
    const std::string heim = name_von(a.teams, "home");
    const std::string gast = name_von(a.teams, "away");
    auto [k_heim, k_gast] = team_kuerzel_paar(heim, gast);
    if (trimmen(heim).empty()) k_heim = "HEIM";
    if (trimmen(gast).empty()) k_gast = "GAST";
    const long long spalte = px(s, KUERZEL_SPALTE);
    const long long schrift = px(s, KUERZEL_SCHRIFT);
    const std::string y = z(m + halb_abgerundet(l.hoehe - schrift) - px(s, 1));
    for (const auto& [kuerzel, x] : {std::pair{k_heim, *l.kuerzel_home}, std::pair{k_gast, *l.kuerzel_gast}}) {
      texte.push_back("drawtext=text='" + _escape_drawtext(kuerzel) + "':x=" + mitte(x, spalte) + ":y=" + y +
                      ":fontsize=" + z(schrift) + ":fontcolor=white@0.85");
    }
    const long long stand_schrift = px(s, STAND_SCHRIFT);
    const std::string stand_y = z(m + halb_abgerundet(l.hoehe - stand_schrift) - px(s, 2));
    for (const szenen::ScoreIntervall& iv :
         szenen::_score_intervals(a.tor_markers, a.segment.start, a.segment.end)) {
      // One drawtext per score, switched by time. The intervals are half open, so where one ends
      // at 12.5 and the next starts there, only the new score is drawn at 12.5. The quotes keep
      // the commas of the expression from ending the filter, and the backslash keeps the colon
      // from ending the option.
      texte.push_back("drawtext=text='" + z(iv.home) + "\\:" + z(iv.away) + "':enable='gte(t," + dezimal(iv.start, 3) +
                      ")*lt(t," + dezimal(iv.end, 3) + ")':x=" + mitte(*l.stand, l.stand_breite) +
                      ":y=" + stand_y + ":fontsize=" + z(stand_schrift) + ":fontcolor=white");
    }
  }
  if (l.uhr) {
    const long long schrift = px(s, UHR_SCHRIFT);
    // A single drawtext covers the whole segment, unlike the score with its one per interval.
    texte.push_back("drawtext=text='" + uhr_ausdruck(a.segment.start, a.anpfiff_time) + "':x=" +
                    mitte(*l.uhr, px(s, UHR_SPALTE)) + ":y=" + z(m + halb_abgerundet(l.hoehe - schrift) - px(s, 1)) +
                    ":fontsize=" + z(schrift) + ":fontcolor=white@0.92");
  }
  if (texte.empty()) {
    // Happens when only logos are shown; the chain must still end in the label ende.
    schritte.push_back(cur + "null" + ende);
  } else {
    std::string kette;
    // Joined by commas the texts form one chain without labels in between, so only its two ends
    // need cur and ende.
    for (const std::string& text : texte) kette += (kette.empty() ? "" : ",") + text;
    schritte.push_back(cur + kette + ende);
  }
  return schritte;
}

}  // namespace fieldreel::render
