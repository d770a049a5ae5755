// Properties every plan keeps, over a hundred seeded random scenes, tracks and
// settings: the bounds of every boundary, the protected footage, the fixed
// sections, the output length, determinism, and that every cut the plan calls
// aligned really lies on the grid.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "music/planer.hpp"
#include "plan_hilfe.hpp"
#include "scenes/szenen_lesen.hpp"

namespace fieldreel::musik {
namespace {

using nlohmann::json;

constexpr int FAELLE = 100;
const char* const ARTEN[] = {"custom", "aktion", "chance", "tor"};
const char* const QUELLEN[] = {"schluessel", "tafel", "pc", "alt", "gezogen"};

struct Zufallsfall {
  json szenen;
  json analyse;
  json einstellungen;
  double fps;
  double beat_abstand_s;
};

// Case n: 25 fps (every fourth case 30000/1001), beats every 0.48 s or 0.5 s
// with a downbeat every fourth beat; on the 0.48-s grid at 25 fps every beat,
// highlight and moment lies on the frame grid.
Zufallsfall erzeugen(int n) {
  // Each case has its own fixed seed, so a failing number can be rerun alone. The result depends
  // on the order of the draws: one more zahl call changes what is drawn after it. The standard
  // fixes mt19937 but not uniform_int_distribution, so another standard library may give other
  // cases.
  std::mt19937 zufall(static_cast<unsigned>(n) * 7919u + 17u);
  const auto zahl = [&](int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(zufall); };
  Zufallsfall fall;
  // Every n with n % 4 == 3 is odd, so 30000/1001 fps always meets the 0.5-s grid, and every even
  // n has 25 fps with 0.48 s, exactly 12 frames per beat. Half of the cases thus get the strict
  // grid check at the end of verletzung.
  fall.fps = n % 4 == 3 ? 30000.0 / 1001.0 : 25.0;
  fall.beat_abstand_s = n % 2 == 0 ? 0.48 : 0.5;
  const bool auf_bildraster = fall.fps == 25.0 && fall.beat_abstand_s == 0.48;

  std::vector<test::Szene> abschnitte;
  std::vector<double> anpfiffe;
  long bild = zahl(0, 400);
  const int anzahl = zahl(1, 10);
  for (int i = 0; i < anzahl; ++i) {
    // About one section in six gets 5 to 24 frames, less than 1 s at both rates, to reach the rule
    // that short sections are not trimmed.
    const long laenge = zahl(0, 5) == 0 ? zahl(5, 24) : zahl(25, 500);
    test::Szene s{bild, bild + laenge};
    s.fest = zahl(0, 9) == 0;
    const int momente = zahl(0, 3);
    for (int m = 0; m < momente; ++m) {
      const long b = zahl(static_cast<int>(s.s_bild), static_cast<int>(s.e_bild - 1));
      const int rang = zahl(1, 4);
      const std::string id = "m" + std::to_string(i) + "_" + std::to_string(m);
      s.momente.push_back(test::moment(id.c_str(), ARTEN[rang - 1], std::round(b / fall.fps * 1e6) / 1e6, rang,
                                       zahl(1, 10) / 10.0, QUELLEN[zahl(0, 4)]));
    }
    abschnitte.push_back(s);
    const int luecke = zahl(0, 3) == 0 ? 0 : zahl(1, 600);
    if (luecke > 20 && zahl(0, 2) == 0)
      anpfiffe.push_back(std::round((s.e_bild + zahl(0, luecke)) / fall.fps * 1e6) / 1e6);
    bild = s.e_bild + luecke;
  }
  const json dauer = zahl(0, 1) ? json(std::round((bild + zahl(0, 30)) / fall.fps * 1e6) / 1e6) : json(nullptr);
  fall.szenen = test::szenen(fall.fps, abschnitte, anpfiffe, dauer);

  const double erster = auf_bildraster ? zahl(0, 10) * 0.04 : zahl(0, 100) / 100.0;
  fall.analyse = test::analyse(
      {.dauer_s = static_cast<double>(zahl(30, 200)), .beat_abstand_s = fall.beat_abstand_s, .erster_beat_s = erster});
  const double dauer_s = fall.analyse["dauer"];
  const int hoehepunkte = zahl(0, 6);
  for (int h = 0; h < hoehepunkte; ++h) {
    const double t = auf_bildraster ? zahl(0, static_cast<int>(dauer_s / 0.04)) * 0.04
                                    : zahl(0, static_cast<int>(dauer_s * 100)) / 100.0;
    fall.analyse["hoehepunkte"].push_back({{"t", std::round(t * 1e6) / 1e6}, {"staerke", zahl(0, 10) / 10.0}});
  }
  fall.analyse["hat_schluss"] = zahl(0, 1) == 1;
  fall.analyse["musik_anfang"] = zahl(0, 3) == 0 ? zahl(0, 40) * 0.04 : 0.0;
  const char* spielraeume[] = {"knapp", "normal", "weit"};
  fall.einstellungen = {{"spielraum", spielraeume[zahl(0, 2)]}, {"ziel", zahl(0, 5) == 0 ? "beat" : "takt"}};
  if (zahl(0, 4) == 0) fall.einstellungen["abdeckung_min"] = 0.3;
  return fall;
}

double naechster(const json& punkte, double t) {
  // Starting at infinity makes the first point win; an empty list returns infinity, and on a tie
  // the earlier entry stays.
  double bester = std::numeric_limits<double>::infinity();
  for (const auto& p : punkte) {
    if (std::abs(p.get<double>() - t) < std::abs(bester - t)) bester = p.get<double>();
  }
  return bester;
}

// The first broken property of a plan, or "".
std::string verletzung(const Zufallsfall& fall, const json& szenen_json, const json& plan) {
  std::ostringstream fehler;
  const auto konfig = szenen::konfig(fall.einstellungen);
  const double fps = fall.fps;
  const auto& roh = szenen_json["abschnitte"];
  const auto& abschnitte = plan["abschnitte"];
  if (abschnitte.size() != roh.size()) return "Abschnittszahl";
  long summe = 0;
  long vorige_ende = -1;
  for (std::size_t i = 0; i < abschnitte.size(); ++i) {
    const auto& a = abschnitte[i];
    // Seconds go back to frame numbers by rounding, since frame 100 at 30000/1001 fps is 3.336667
    // s, and times fps that gives 100.00001. The bounds below then compare whole frames.
    const long s = std::lround(a["S"].get<double>() * fps);
    const long e = std::lround(a["E"].get<double>() * fps);
    const long s0 = std::lround(roh[i]["S"].get<double>() * fps);
    const long e0 = s0 + roh[i]["n_bilder"].get<long>();
    const long n = a["n_bilder"];
    if (e - s != n || n < 1) fehler << "Abschnitt " << i << ": Laenge " << n << " ";
    if (s < vorige_ende) fehler << "Abschnitt " << i << " ueberlappt ";
    vorige_ende = e;
    summe += n;
    // Rounded up so the start never exceeds the allowed lengthening: with 0.5 s at 25 fps and a
    // start at frame 250, 237.5 becomes 238. The 1e-6 keeps a limit that falls on a frame from
    // being lost to floating-point error.
    const auto fruehester_start = static_cast<long>(std::ceil((s0 / fps - konfig.verlaengern_max) * fps - 1e-6));
    const auto laenger = static_cast<long>(std::floor(konfig.verlaengern_max * fps + 1e-6));
    const auto kuerzer = static_cast<long>(std::floor(konfig.kuerzen_max * fps + 1e-6));
    if (s < fruehester_start || s - s0 > kuerzer || e - e0 > laenger || e0 - e > kuerzer)
      fehler << "Abschnitt " << i << " zu weit ";
    if (roh[i].value("fest", false) && n != e0 - s0) fehler << "fester Abschnitt " << i << " ";
    if ((e0 - s0) / fps < 1.0 - 1e-9 && (s > s0 || e < e0)) fehler << "kurzer Abschnitt " << i << " gekuerzt ";
    if (!roh[i].value("fest", false) && !roh[i]["momente"].empty()) {
      double erster = 1e300, letzter = -1e300;
      for (const auto& m : roh[i]["momente"]) {
        erster = std::min(erster, m["t"].get<double>());
        letzter = std::max(letzter, m["t"].get<double>());
      }
      // The margin before the first and after the last moment binds only a border that moved
      // inward; a moment that was closer to the original border is no violation while that border
      // stays.
      if (s > s0 && s / fps > erster - konfig.schutz_vor + 1e-6) fehler << "Schutz vor " << i << " ";
      if (e < e0 && e / fps < letzter + konfig.schutz_nach - 1e-6) fehler << "Schutz nach " << i << " ";
    }
    for (const auto& k : szenen_json["anpfiffe"]) {
      const double kf = k.get<double>() * fps;
      const long k_anfang = static_cast<long>(std::ceil(kf - 1e-6));
      // The start has to stay on its side of each kick-off. One at 9.8 s is frame 245 at 25 fps,
      // so it lets a start at 250 move back to 245 and no further.
      if ((s0 >= k_anfang) != (s >= k_anfang)) fehler << "Anpfiff vor " << i << " ueberschritten ";
      const long k_ende = static_cast<long>(std::floor(kf + 1e-6));
      // The end is exclusive, so it may equal the kick-off's frame; kick-offs inside the original
      // section do not limit it.
      if (kf >= e0 - 1e-6 && e > k_ende) fehler << "Anpfiff nach " << i << " ueberschritten ";
    }
  }
  if (plan["video_dauer"] != std::round(summe / fps * 1e6) / 1e6) fehler << "video_dauer ";
  if (plan["gueltig"] == false) {
    for (std::size_t i = 0; i < abschnitte.size(); ++i) {
      if (abschnitte[i]["verschoben_ms"] != json{0, 0}) fehler << "ungueltiger Plan verschiebt ";
    }
    // The return is needed here: the m0 of an invalid plan is null and cannot be read as a double
    // below.
    return fehler.str();
  }
  if (!plan["anker"].is_null() && plan["anker"]["abweichung_ms"] != 0) fehler << "Anker abweichend ";

  // Every cut the plan calls aligned, measured from its output frame.
  const double m0 = plan["m0"];
  long vor_bilder = 0;
  std::size_t schnitt = 0;
  for (std::size_t i = 0; i < abschnitte.size(); ++i) {
    const double t0 = vor_bilder / fps;
    // Counted before the skip below, so t0 stays right for later sections. The first section has
    // no cut, and cuts from musik_ende on are absent from schnitte, which is why schnitt is
    // counted apart from i.
    vor_bilder += abschnitte[i]["n_bilder"].get<long>();
    if (i == 0 || t0 >= plan["musik_ende"].get<double>() - 1e-9) continue;
    const auto& c = plan["schnitte"].at(schnitt++);
    if (c["raster"] == "keins") continue;
    const double t = m0 + t0;
    const double p = naechster(fall.analyse[c["raster"] == "downbeat" ? "downbeats" : "beats"], t);
    // A cut can only fall on a frame, so half a frame is the most it may miss: 0.02 s at 25 fps.
    if (std::abs(t - p) > 0.5 / fps + 1e-6) fehler << "Schnitt " << i << " nicht auf dem Raster ";
    if (c["abweichung_ms"] != std::lround((t - p) * 1000)) fehler << "abweichung_ms " << i << " ";
    if (fps == 25.0 && fall.beat_abstand_s == 0.48 && c["abweichung_ms"] != 0) fehler << "0,48-s-Raster " << i << " ";
  }
  // at() above throws when the plan lists too few cuts; this finds surplus ones.
  if (schnitt != plan["schnitte"].size()) fehler << "Schnittzahl ";
  return fehler.str();
}

TEST(PlanerInvarianten, HoldForEverySeededCase) {
  for (int n = 0; n < FAELLE; ++n) {
    const Zufallsfall fall = erzeugen(n);
    const auto objekt = szenen::szenen_aus_json(fall.szenen);
    const std::string plan = plane(objekt, fall.analyse, fall.einstellungen, json::array()).als_json().dump();
    // Parses the scenes again, so the two runs share no scenes object and state left in it by the
    // first run cannot hide a difference.
    const std::string nochmal =
        plane(szenen::szenen_aus_json(fall.szenen), fall.analyse, fall.einstellungen, json::array()).als_json().dump();
    EXPECT_EQ(plan, nochmal) << "Fall " << n << " nicht bytegleich";
    EXPECT_EQ(verletzung(fall, fall.szenen, json::parse(plan)), "") << "Fall " << n << ": " << plan;
  }
}

}  // namespace
}  // namespace fieldreel::musik
