// Where cards go and how the planning axis maps back: the sponsor intro before
// frame 0, cards meeting at one place, between-photos by the time they were
// taken, and the mapping of every cut section back to its source frame.

#include <gtest/gtest.h>

#include "ffmpeg/probe_bericht.hpp"
#include "render/genauer_weg.hpp"
#include "render/karten_plan.hpp"

namespace fieldreel::render {
namespace {

using szenen::Abschnitt;
using szenen::Bruch;
using nlohmann::json;

Abschnitt schnitt(std::int64_t s, std::int64_t e, const Bruch& fps) {
  Abschnitt a;
  a.s_bild = s;
  a.e_bild = e;
  a.S = Bruch(s) / fps;
  a.E = Bruch(e) / fps;
  a.marker_ids = {"m" + std::to_string(s)};
  return a;
}

szenen::SzenenObjekt szenen_von(const std::vector<std::pair<std::int64_t, std::int64_t>>& bereiche, double dauer_s,
                                const Bruch& fps = Bruch(25)) {
  szenen::SzenenObjekt s;
  s.fps = fps;
  s.dauer = dauer_s;
  for (const auto& [a, e] : bereiche) s.abschnitte.push_back(schnitt(a, e, fps));
  for (std::size_t i = 0; i < s.abschnitte.size(); ++i) s.abschnitte[i].i = static_cast<int>(i);
  return s;
}

SponsorAuswahl intro_und_outro() {
  SponsorAuswahl a;
  a.vorspann = SponsorVorspann{std::nullopt, "Bäckerei", std::nullopt, std::nullopt};
  a.abspann = SponsorAbspann{std::nullopt, "Bäckerei", std::nullopt};
  return a;
}

std::string art(const Abschnitt& a) {
  if (a.zusatz.contains("sponsor")) return "sponsor_" + a.zusatz["sponsor"].get<std::string>();
  if (a.zusatz.contains("foto")) return "foto_" + a.zusatz["foto"].get<std::string>();
  return "schnitt";
}

TEST(KartenPlan, SponsorVorspannVorBildNull) {
  // The first scene starts at frame 10: the intro would start at 10 - 28 = -18.
  SponsorAuswahl nur_intro;
  nur_intro.vorspann = intro_und_outro().vorspann;
  const KartenPlan plan = fotos_einplanen(szenen_von({{10, 60}}, 4.0), {}, std::nullopt, nur_intro);
  EXPECT_EQ(plan.abbildung.offset, 18);
  EXPECT_EQ(plan.abbildung.gruppen, (std::vector<KartenGruppe>{{0, 63}}));
  ASSERT_EQ(plan.szenen.abschnitte.size(), 2u);
  const Abschnitt& karte = plan.szenen.abschnitte[0];
  EXPECT_EQ(art(karte), "sponsor_vorspann");
  EXPECT_TRUE(karte.fest);
  EXPECT_EQ(karte.s_bild, 0);
  EXPECT_EQ(karte.e_bild, 63);
  EXPECT_TRUE(karte.marker_ids.empty());
  const Abschnitt& szene = plan.szenen.abschnitte[1];
  EXPECT_EQ(szene.s_bild, 10 + 18 + 63);
  EXPECT_EQ(szene.n_bilder(), 50);
  EXPECT_EQ(szene.S, Bruch(91, 25));
  EXPECT_EQ(szene.i, 1);
  EXPECT_EQ(plan_zu_render(plan.abbildung, szene.s_bild), 10);
  // 4 s = 100 frames, all after the group: 100 + 18 + 63 frames.
  EXPECT_DOUBLE_EQ(*plan.szenen.dauer, 181.0 / 25);
}

TEST(KartenPlan, IntroUndOutroUmMehrereSzenen) {
  szenen::SzenenObjekt szenen = szenen_von({{100, 200}, {300, 400}}, 20.0);
  szenen::Moment moment;
  moment.t = Bruch(12);  // frame 300, the second scene
  szenen.abschnitte[1].momente.push_back(moment);
  szenen.anpfiffe = {2.0, 12.0};
  const KartenPlan plan = fotos_einplanen(szenen, {}, std::nullopt, intro_und_outro());
  EXPECT_EQ(plan.abbildung.offset, 0);
  EXPECT_EQ(plan.abbildung.gruppen, (std::vector<KartenGruppe>{{72, 63}, {428 + 63, 75}}));
  std::vector<std::string> arten;
  for (const Abschnitt& a : plan.szenen.abschnitte) arten.push_back(art(a));
  EXPECT_EQ(arten, (std::vector<std::string>{"sponsor_vorspann", "schnitt", "schnitt", "sponsor_abspann"}));
  EXPECT_EQ(plan.szenen.abschnitte[1].s_bild, 163);
  EXPECT_EQ(plan.szenen.abschnitte[2].s_bild, 363);
  EXPECT_EQ(plan.szenen.abschnitte[3].s_bild, 491);
  EXPECT_EQ(plan.szenen.abschnitte[3].n_bilder(), 75);
  for (std::size_t i : {1u, 2u}) {
    const Abschnitt& a = plan.szenen.abschnitte[i];
    EXPECT_EQ(plan_zu_render(plan.abbildung, a.s_bild), szenen.abschnitte[i - 1].s_bild) << i;
    EXPECT_EQ(a.marker_ids, szenen.abschnitte[i - 1].marker_ids);
  }
  ASSERT_EQ(plan.szenen.abschnitte[2].momente.size(), 1u);
  EXPECT_EQ(plan.szenen.abschnitte[2].momente[0].t, Bruch(12) + Bruch(63, 25));
  EXPECT_EQ(plan.szenen.anpfiffe, (std::vector<double>{2.0, 12.0 + 2.52})) << "a kick-off before the intro's place stays";
  // 500 source frames and both groups: 638 frames.
  EXPECT_DOUBLE_EQ(*plan.szenen.dauer, 638.0 / 25);
  EXPECT_EQ(plan.szenen.video_dauer_aus(), Bruch(200 + 63 + 75, 25));
}

TEST(KartenPlan, OhneKartenUnveraendert) {
  const szenen::SzenenObjekt szenen = szenen_von({{10, 60}}, 4.0);
  const KartenPlan plan = fotos_einplanen(szenen, {}, std::nullopt, std::nullopt);
  EXPECT_EQ(plan.szenen.als_json(), szenen.als_json());
  EXPECT_EQ(plan.abbildung.offset, 0);
  EXPECT_TRUE(plan.abbildung.gruppen.empty());
  EXPECT_EQ(plan_zu_render(plan.abbildung, 10), 10);
  SponsorAuswahl nur_tafel;
  nur_tafel.tafel = SponsorTafel{std::nullopt, SponsorLogo{}};
  EXPECT_TRUE(fotos_einplanen(szenen, {}, std::nullopt, nur_tafel).karten.empty()) << "the board logo is no card";
}

FotoEintrag foto(const std::string& id, std::optional<double> zeit_s, std::optional<int> spiel = 0) {
  return FotoEintrag{id, std::nullopt, zeit_s, spiel};
}

TEST(KartenPlan, FotosNachAufnahmezeit) {
  // Three scenes of game 0 whose middles were recorded at 1000, 2000 and 3000 s.
  const szenen::SzenenObjekt szenen = szenen_von({{100, 200}, {300, 400}, {600, 700}}, 40.0);
  const std::vector<SchnittHerkunft> herkunft{{0, 1000.0}, {0, 2000.0}, {0, 3000.0}};
  FotoAuswahl fotos;
  fotos.vorspann = foto("vor", std::nullopt);
  fotos.abspann = foto("nach", std::nullopt);
  fotos.zwischen = {foto("ohne_zeit", std::nullopt), foto("spaet", 9000.0), foto("b", 1600.0), foto("a", 1500.0),
                    foto("frueh", 10.0)};
  const std::vector<Einfuegung> karten = karten_einfuegungen(szenen, herkunft, fotos, intro_und_outro());
  std::vector<std::pair<std::string, std::int64_t>> orte;
  for (const Einfuegung& k : karten)
    orte.emplace_back(k.foto ? k.foto->id : (k.rolle == KartenRolle::sponsor_vorspann ? "sp_vor" : "sp_nach"), k.p);
  // "a" (1500 s) takes the gap before scene 2 (midway 250); "b" in the same gap
  // moves on to the next free one (before scene 3, midway 500); "spaet" after
  // the last scene goes midway to the end (700 + 28); "frueh" before the first
  // scene goes to the start; the photo without time goes to the end before the
  // photo outro, the sponsor outro last.
  EXPECT_EQ(orte, (std::vector<std::pair<std::string, std::int64_t>>{{"sp_vor", 72},
                                                                     {"vor", 72},
                                                                     {"frueh", 72},
                                                                     {"a", 250},
                                                                     {"b", 500},
                                                                     {"spaet", 728},
                                                                     {"ohne_zeit", 728},
                                                                     {"nach", 728},
                                                                     {"sp_nach", 728}}));
  const KartenPlan plan = fotos_einplanen(szenen, herkunft, fotos, intro_und_outro());
  for (const Abschnitt& a : plan.szenen.abschnitte) {
    if (a.zusatz.contains("foto") || a.zusatz.contains("sponsor")) continue;
    const auto original = std::find_if(szenen.abschnitte.begin(), szenen.abschnitte.end(),
                                       [&](const Abschnitt& o) { return o.marker_ids == a.marker_ids; });
    ASSERT_NE(original, szenen.abschnitte.end());
    EXPECT_EQ(plan_zu_render(plan.abbildung, a.s_bild), original->s_bild);
  }
  for (std::size_t i = 1; i < plan.szenen.abschnitte.size(); ++i)
    EXPECT_GE(plan.szenen.abschnitte[i].s_bild, plan.szenen.abschnitte[i - 1].e_bild) << "sections never overlap: " << i;
}

TEST(KartenPlan, OhneWanduhrAmEnde) {
  // One scene of the game lacks its wall-clock time: every photo goes to the end.
  const szenen::SzenenObjekt szenen = szenen_von({{100, 200}, {300, 400}}, 20.0);
  FotoAuswahl fotos;
  fotos.zwischen = {foto("x", 1500.0)};
  const auto karten = karten_einfuegungen(szenen, {{0, 1000.0}, {0, std::nullopt}}, fotos, std::nullopt);
  ASSERT_EQ(karten.size(), 1u);
  EXPECT_EQ(karten[0].p, 428);
  EXPECT_EQ(karten[0].n, 75);
}

// Cards need the output size: a source of unknown size gets no cards, but
// keeps its board logo.
TEST(KartenPlan, OhneBildgroesseKeineSponsorKarten) {
  const szenen::SzenenObjekt szenen = szenen_von({{100, 200}}, 10.0);
  SponsorAuswahl sponsor = intro_und_outro();
  sponsor.tafel = SponsorTafel{std::nullopt, SponsorLogo{}};
  ffmpeg::ProbeErgebnis probe;
  probe.breite = 320;
  EXPECT_TRUE(karten_szenen(szenen, probe, sponsor).karten.empty()) << "no height";
  probe.hoehe = 180;
  EXPECT_EQ(karten_szenen(szenen, probe, sponsor).karten.size(), 2u);
  EXPECT_EQ(karten_szenen(szenen, probe, sponsor).szenen.abschnitte.size(), 3u);
}

}  // namespace
}  // namespace fieldreel::render
