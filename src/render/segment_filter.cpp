/*
 * Builds the ffmpeg filter graph that draws the overlays onto one section. Each step reads the
 * label the step before it wrote, and cur carries that label along, so the order of the steps is
 * also the stacking order of the picture. Scaling comes first, then the circles, then the board or
 * the display bar, and the title last. Whatever is switched off, the graph ends in [vout].
 */
#include "render/segment_filter.hpp"

#include <algorithm>

#include "render/anzeigeleiste.hpp"
#include "render/filter_text.hpp"

namespace fieldreel::render {

namespace {

std::string z(long long wert) { return std::to_string(wert); }

// Lays the board pieces, the sponsor plate and the clock over the picture labelled cur, one after
// another. The last step writes to ende, which the caller goes on from.
std::vector<std::string> tafel_schritte(const SegmentFilterAngaben& a, const TafelAnsicht& tafel, std::string cur,
                                        const std::string& ende) {
  std::vector<std::string> schritte;
  const TafelGeometrie& g = tafel.geometrie;
  const std::size_t anzahl = tafel.stuecke.size();
  for (std::size_t n = 0; n < anzahl; ++n) {
    const TafelStueck& stueck = tafel.stuecke[n];
    const std::string name = "[tafel" + z(static_cast<long long>(n)) + "]";
    schritte.push_back("[" + z(stueck.eingang) + ":v]scale=" + z(g.w) + ":" + z(g.h) + ":flags=lanczos" + name);
    std::string freigabe;
    // A single piece needs no time window. With several, the first has no lower bound and the last
    // no upper one, so the ends of the section stay covered. The windows are half-open: where one
    // piece ends and the next begins at 4.2, lt(t,4.200) and gte(t,4.200) never show both or
    // neither.
    if (anzahl > 1) {
      if (n == 0) {
        freigabe = ":enable='lt(t," + dezimal(stueck.bis, 3) + ")'";
      } else if (n + 1 == anzahl) {
        freigabe = ":enable='gte(t," + dezimal(stueck.von, 3) + ")'";
      } else {
        freigabe = ":enable='gte(t," + dezimal(stueck.von, 3) + ")*lt(t," + dezimal(stueck.bis, 3) + ")'";
      }
    }
    const std::string aus = "[mitTafel" + z(static_cast<long long>(n)) + "]";
    schritte.push_back(cur + name + "overlay=" + z(g.x) + ":" + z(g.y) + freigabe + aus);
    cur = aus;
  }
  // The plate is drawn only if its logo has an input too, and before the logo, which would
  // otherwise be hidden beneath it.
  if (tafel.platte && tafel.platte_eingang) {
    const SponsorPlatte& p = *tafel.platte;
    schritte.push_back(cur + "drawbox=x=" + z(p.px) + ":y=" + z(p.py) + ":w=" + z(p.pw) + ":h=" + z(p.ph) +
                       ":color=white@0.92:t=fill[spPlatte]");
    schritte.push_back("[" + z(*tafel.platte_eingang) + ":v]scale=" + z(p.lw) + ":" + z(p.lh) +
                       ":flags=lanczos[spLogo]");
    schritte.push_back("[spPlatte][spLogo]overlay=" + z(p.lx) + ":" + z(p.ly) + "[mitSponsor]");
    cur = "[mitSponsor]";
  }
  if (g.uhr && a.show.clock) {
    const UhrFeld& u = *g.uhr;
    // The font takes 52 % of the field's height but at least 8: a height of 50 gives 26, a height
    // of 10 gives 5 and is raised to 8.
    const long long groesse =
        std::max<long long>(8, static_cast<long long>((szenen::Bruch(u.h) * szenen::Bruch(52, 100)).gerundet()));
    const std::string schrift = tafel.uhr_schrift ? "fontfile=" + filter_wert(*tafel.uhr_schrift) + ":" : "";
    schritte.push_back(cur + "drawtext=" + schrift + "text='" + uhr_ausdruck(a.segment.start, a.anpfiff_time) +
                       "':fontsize=" + z(groesse) + ":fontcolor=0xf4f7f0:x=" + z(u.x) + "+(" + z(u.w) +
                       "-tw)/2:y=" + z(u.y) + "+(" + z(u.h) + "-th)/2" + ende);
  } else {
    // Without a clock, null passes the picture on unchanged, because some step still has to write
    // the label ende.
    schritte.push_back(cur + "null" + ende);
  }
  return schritte;
}

}  // namespace

// The clock shows the section's start plus t minus the base, held at 0:00 before the base. With
// start 754.5 and base 30, t = 0 gives 724.5 seconds and the text 12:04. Minutes run on past 60,
// and the seconds are padded to two digits.
std::string uhr_ausdruck(double segment_start, double uhr_basis) {
  const std::string versatz = dezimal(segment_start, 3) + "-" + dezimal(uhr_basis, 3);
  return "%{eif\\:trunc(max(t+" + versatz + "\\,0)/60)\\:d}\\:%{eif\\:mod(trunc(max(t+" + versatz +
         "\\,0))\\,60)\\:d\\:2}";
}

std::string build_segment_filter(const SegmentFilterAngaben& a) {
  std::vector<std::string> schritte;
  std::string cur = a.eingang;
  // With a title, the steps before it must end in the label that the title step reads; without one
  // they write the output directly.
  const std::string ende = a.titel ? "[vorTitel]" : "[vout]";
  // The width of -2 keeps the aspect ratio and makes the width even. Later steps draw on the
  // scaled picture, so their positions refer to the output size.
  if (a.resolution) {
    schritte.push_back(cur + "scale=-2:" + z(*a.resolution) + "[scaled]");
    cur = "[scaled]";
  }
  if (a.kreise_ass) {
    schritte.push_back(cur + "ass=" + filter_wert(*a.kreise_ass) + "[kreise]");
    cur = "[kreise]";
  }
  // A board without pieces counts as no board, and the display bar's steps are used instead.
  std::vector<std::string> teil = (a.tafel && !a.tafel->stuecke.empty()) ? tafel_schritte(a, *a.tafel, cur, ende)
                                                                         : anzeigeleiste_schritte(a, cur, ende);
  schritte.insert(schritte.end(), teil.begin(), teil.end());
  if (a.titel) {
    schritte.push_back("[vorTitel]" + titel_filter(*a.titel, titel_dauer(a.segment.end - a.segment.start)) +
                       "[vout]");
  }
  std::string graph;
  for (const std::string& schritt : schritte) graph += (graph.empty() ? "" : ";") + schritt;
  return graph;
}

}  // namespace fieldreel::render
