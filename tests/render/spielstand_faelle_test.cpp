// The scene rules that the interface repeats in ui/spielstand.js, checked against
// the shared case file tests/faelle/spielstand_faelle.json. The browser side
// reads the same file (tests/ui/spielstand_faelle.mjs), so a rule that
// changes on one side only fails one of the two runners.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "render/anzeigeleiste.hpp"
#include "render/filter_text.hpp"
#include "render/team_kuerzel.hpp"
#include "scenes/marker.hpp"
#include "scenes/segmente.hpp"
#include "scenes/spieluhr.hpp"
#include "scenes/tore.hpp"

namespace fieldreel::render {
namespace {

using nlohmann::json;

const json& faelle(const char* abschnitt) {
  static const json alle = [] {
    const std::optional<std::string> text = datei_lesen(SPIELSTAND_FAELLE);
    if (!text) throw std::runtime_error(std::string("Falldatei fehlt: ") + SPIELSTAND_FAELLE);
    return json::parse(*text);
  }();
  return alle.at(abschnitt);
}

// The recording length of a case: absent unless the case gives a number.
std::optional<double> video_dauer(const json& fall) {
  const auto stelle = fall.find("videoDauer");
  if (stelle == fall.end()) return std::nullopt;
  return szenen::als_zahl(*stelle);
}

json bereich_json(const szenen::Segment& bereich) { return json{{"start", bereich.start}, {"end", bereich.end}}; }

TEST(SpielstandFaelle, Szenenbereich) {
  for (const json& fall : faelle("bereich")) {
    SCOPED_TRACE(fall.at("grund").get<std::string>());
    EXPECT_EQ(bereich_json(szenen::get_marker_clip_range(szenen::marker_aus_json(fall.at("marker")))),
              fall.at("erwartet"));
  }
}

TEST(SpielstandFaelle, Segmente) {
  for (const json& fall : faelle("segmente")) {
    SCOPED_TRACE(fall.at("grund").get<std::string>());
    const json& gruppe = fall.at("gruppe");
    const auto segmente = szenen::get_highlight_segments(
        szenen::marker_liste(fall.at("markers")),
        gruppe.is_string() ? std::optional<std::string>(gruppe.get<std::string>()) : std::nullopt);
    json ergebnis = json::array();
    for (const auto& segment : segmente) ergebnis.push_back(bereich_json(segment));
    EXPECT_EQ(ergebnis, fall.at("erwartet"));
  }
}

TEST(SpielstandFaelle, Torzeitpunkt) {
  for (const json& fall : faelle("torzeitpunkt")) {
    SCOPED_TRACE(fall.at("grund").get<std::string>());
    EXPECT_EQ(szenen::tor_zeitpunkt(szenen::marker_aus_json(fall.at("marker")), video_dauer(fall)),
              fall.at("erwartet").get<double>());
  }
}

TEST(SpielstandFaelle, Spielstand) {
  for (const json& fall : faelle("spielstand")) {
    SCOPED_TRACE(fall.at("grund").get<std::string>());
    const auto tore = szenen::_tor_markers(szenen::marker_liste(fall.at("markers")), video_dauer(fall));
    const szenen::Spielstand stand = szenen::compute_score_at(tore, fall.at("zeit").get<double>());
    EXPECT_EQ((json{{"home", stand.home}, {"away", stand.away}}), fall.at("erwartet"));
  }
}

// The clock at a source time, as the older render path draws it for a section
// starting there: the clock base of the kick-offs at or before that time.
TEST(SpielstandFaelle, Spieluhr) {
  for (const json& fall : faelle("spieluhr")) {
    SCOPED_TRACE(fall.at("grund").get<std::string>());
    json anfrage = json::object();
    if (fall.contains("halbzeitMinuten")) anfrage["halbzeitMinuten"] = fall.at("halbzeitMinuten");
    const double zeit = fall.at("zeit").get<double>();
    const double basis = szenen::uhr_basis_sekunden(szenen::_anpfiffe_alle(szenen::marker_liste(fall.at("markers"))),
                                                    zeit, szenen::halbzeit_sekunden(anfrage));
    EXPECT_EQ(szenen::format_match_clock(zeit - basis), fall.at("erwartet").get<std::string>());
  }
}

TEST(SpielstandFaelle, Uhrtext) {
  for (const json& fall : faelle("uhrtext")) {
    SCOPED_TRACE(fall.at("grund").get<std::string>());
    EXPECT_EQ(szenen::format_match_clock(fall.at("sekunden").get<double>()), fall.at("erwartet").get<std::string>());
  }
}

TEST(SpielstandFaelle, Kuerzel) {
  for (const json& fall : faelle("kuerzel")) {
    SCOPED_TRACE(fall.at("grund").get<std::string>());
    EXPECT_EQ(team_kuerzel(fall.at("name").get<std::string>()), fall.at("erwartet").get<std::string>());
  }
}

// The pair as the score bar draws it, blank names included: read back from the
// bar's two abbreviation texts, which come first among its drawtext steps.
TEST(SpielstandFaelle, KuerzelPaar) {
  for (const json& fall : faelle("kuerzelPaar")) {
    SCOPED_TRACE(fall.at("grund").get<std::string>());
    SegmentFilterAngaben angaben;
    angaben.segment = {0, 10};
    angaben.teams = {{"home", fall.at("heim")}, {"away", fall.at("gast")}};
    angaben.show = Anzeige{.logos = false, .score = true, .clock = false};
    std::string kette;
    for (const std::string& schritt : anzeigeleiste_schritte(angaben, "[0:v]", "[aus]")) kette += schritt;
    std::vector<std::string> texte;
    const std::string anfang = "drawtext=text='";
    for (auto stelle = kette.find(anfang); stelle != std::string::npos; stelle = kette.find(anfang, stelle)) {
      stelle += anfang.size();
      texte.push_back(kette.substr(stelle, kette.find("':x=", stelle) - stelle));
    }
    ASSERT_GE(texte.size(), 2U) << kette;
    EXPECT_EQ(texte[0], _escape_drawtext(fall.at("erwartet").at("heim").get<std::string>()));
    EXPECT_EQ(texte[1], _escape_drawtext(fall.at("erwartet").at("gast").get<std::string>()));
  }
}

}  // namespace
}  // namespace fieldreel::render
