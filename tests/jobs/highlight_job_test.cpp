// The pure rules of highlight job records: labels of videos on disk, code
// narrowing, progress rounding, creation times, the public record, the
// summaries of companion files and the server switches.

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

#include "common/zeit.hpp"
#include "jobs/highlight_job.hpp"
#include "jobs/job_zusammenfassung.hpp"
#include "jobs/server_schalter.hpp"

namespace fieldreel::jobs {
namespace {

using nlohmann::json;

// Pins down functions that turn plain values into what a job record shows. Most cases are an input
// and its exact expected output, with the odd inputs (wrong type, empty text, unknown word) next
// to the normal ones. Job records are built with neuer_highlight_job, changed field by field and
// then passed through oeffentlich, while the summaries and switches take bare JSON. The tests
// share no state and can run in any order.
TEST(LabelAusDateiname, Faelle) {
  // The extension, the leading "Highlights_" and a date and time at the very end are removed, so
  // the first name gives "A_B". With "_2" after the time, the time is not at the end and stays. If
  // nothing would be left between prefix and time, the whole name is kept, extension included. The
  // personal form needs four lower-case characters after the date: "A1B2" and "a1b2c" are treated
  // as ordinary names.
  const std::pair<const char*, const char*> faelle[] = {
      {"Highlights_A_B_20250101_120000.mp4", "A_B"},
      {"Persoenlich_2025-03-01_a1b2.mp4", "Deine Highlights · 01.03.2025"},
      {"Persoenlich_2025-03-01_a1b2", "Deine Highlights · 01.03.2025"},
      {"Persoenlich_2025-03-01_A1B2.mp4", "Persoenlich_2025-03-01_A1B2"},
      {"Persoenlich_2025-03-01_a1b2c.mp4", "Persoenlich_2025-03-01_a1b2c"},
      {"Highlights_Spiel – U17_20251012_093000.mp4", "Spiel – U17"},
      {"Highlights_Spiel_20250101_120000_2.mp4", "Spiel_20250101_120000_2"},
      {"Highlights__20250101_120000.mp4", "Highlights__20250101_120000.mp4"},
      {"Mein Video.mov", "Mein Video"},
      {"Highlights_Ohne_Zeit.mkv", "Ohne_Zeit"},
      {"Spiel_20250101_120000.mp4", "Spiel"},
  };
  for (const auto& [name, label] : faelle) EXPECT_EQ(label_aus_dateiname(name), label) << name;
}

TEST(CodeOder, NurBekannteCodesGehenDurch) {
  for (std::string_view code : FEHLER_CODES) EXPECT_EQ(code_oder(code, "render_fehler"), code);
  // Written out a second time, with a fallback that is no code, so that a code dropped from
  // FEHLER_CODES fails here instead of vanishing unnoticed from the loop above.
  for (std::string_view code :
       {"keine_szenen", "render_fehler", "abgebrochen", "musik_ungueltig", "musik_nicht_geladen", "musik_pruefsumme",
        "musik_url_abgelaufen", "musik_unvollstaendig", "musik_lesefehler", "ausgabe_leer", "musik_zu_kurz",
        "musik_plan_ungueltig", "musik_nennung", "ohne_musik", "quelle_fehlt", "platz", "fassung_fehler",
        "quellen_uneinheitlich"})
    EXPECT_EQ(code_oder(code, "x"), code) << code;
  // The comparison is case-sensitive.
  EXPECT_EQ(code_oder("Keine_Szenen", "render_fehler"), "render_fehler");
  EXPECT_EQ(code_oder("", "render_fehler"), "render_fehler");
  // An unknown code is replaced by the fallback of the caller, not by one fixed default.
  EXPECT_EQ(code_oder("foto_fehlt", "musik_nicht_geladen"), "musik_nicht_geladen");
}

TEST(Fortschritt, EineNachkommastelleInnerhalbDerGrenzen) {
  EXPECT_DOUBLE_EQ(fortschritt_gerundet(12.34).value(), 12.3);
  EXPECT_DOUBLE_EQ(fortschritt_gerundet(12.36).value(), 12.4);
  // Rounding may reach the upper bound: 99.96 is shown as 100.0.
  EXPECT_DOUBLE_EQ(fortschritt_gerundet(99.96).value(), 100.0);
  // Values outside 0 to 100 are pulled to the nearer bound, not rejected.
  EXPECT_DOUBLE_EQ(fortschritt_gerundet(-3).value(), 0.0);
  EXPECT_DOUBLE_EQ(fortschritt_gerundet(250).value(), 100.0);
  // NaN compares false with everything and so has no nearer bound. It gives no value, and the
  // caller has to handle that.
  EXPECT_FALSE(fortschritt_gerundet(std::nan("")).has_value());
}

TEST(IsoOrtszeit, BruchteilNurWennNichtNull) {
  std::tm teile{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March.
  teile.tm_year = 2025 - 1900;
  teile.tm_mon = 2;
  teile.tm_mday = 1;
  teile.tm_hour = 9;
  teile.tm_min = 5;
  teile.tm_sec = 7;
  // A negative value lets mktime find out for itself whether daylight saving applies on that day.
  teile.tm_isdst = -1;
  // mktime reads the fields as local time and iso_ortszeit writes local time, so the expected
  // texts hold in any time zone.
  const auto zeitpunkt = std::chrono::system_clock::from_time_t(std::mktime(&teile));
  EXPECT_EQ(iso_ortszeit(zeitpunkt), "2025-03-01T09:05:07");
  // The fraction has six digits with leading zeros, so 250 ms gives .250000 and 3 µs gives
  // .000003.
  EXPECT_EQ(iso_ortszeit(zeitpunkt + std::chrono::milliseconds(250)), "2025-03-01T09:05:07.250000");
  EXPECT_EQ(iso_ortszeit(zeitpunkt + std::chrono::microseconds(3)), "2025-03-01T09:05:07.000003");
}

TEST(Oeffentlich, AlleFelderDaUnbesetztesNull) {
  HighlightJob job = neuer_highlight_job("id-1", ART_HIGHLIGHT, "Spiel");
  const json neu = oeffentlich(job);
  // Ten fields are null in a new job. The other six are id, kind, status, progress, matchLabel and
  // createdAt.
  EXPECT_EQ(neu.size(), 16u);
  for (const char* feld : {"resultFile", "error", "hinweisCode", "hinweisWerte", "fehlerCode", "renderWeg", "musik",
                           "plan", "nahtBefund", "quelle"})
    EXPECT_TRUE(neu.at(feld).is_null()) << feld;
  EXPECT_EQ(neu["status"], "queued");
  EXPECT_EQ(neu["progress"], 0.0);
  // These two keys are left out rather than set to null: umfang appears once it is set, and
  // musikNennungFehlt is not part of this record even though listed jobs carry it.
  EXPECT_FALSE(neu.contains("umfang"));
  EXPECT_FALSE(neu.contains("musikNennungFehlt"));

  job.umfang = "spiel";
  // A monotonic time means nothing outside the process and must not be published. The count of 17
  // below, the 16 fields plus umfang, proves that it is not.
  job.fertig_mono = std::chrono::steady_clock::now();
  job.status = JobStatus::fehler;
  const json mit = oeffentlich(job);
  EXPECT_EQ(mit["umfang"], "spiel");
  EXPECT_EQ(mit["status"], "error");
  EXPECT_EQ(mit.size(), 17u);
}

TEST(MusikUndPlan, ZusammenfassungAusBegleitdatei) {
  const json begleit{{"track_id", "t1"},
                     {"credit", {{"titel", "Lied"}, {"nennung_unterdrueckt", false}, {"fremd", 1}}},
                     {"ausrichtung", "beat"},
                     {"treffer", {{"beat", 2}}},
                     {"abdeckung", 0.5},
                     {"einsatz", 1.0},
                     {"musik_ende", 30.0}};
  const auto [musik, plan] = musik_und_plan(begleit);
  // The field set is fixed: known credit fields missing from the file come out as null, and
  // unknown ones such as "fremd" are dropped.
  EXPECT_EQ(musik.size(), 11u);
  EXPECT_EQ(musik["track_id"], "t1");
  EXPECT_EQ(musik["titel"], "Lied");
  EXPECT_EQ(musik["nennung_unterdrueckt"], false);
  EXPECT_TRUE(musik["credit_text"].is_null());
  EXPECT_FALSE(musik.contains("fremd"));
  // Unlike the fixed fields, quelle is absent when the companion file does not name it.
  EXPECT_FALSE(musik.contains("quelle"));
  // The plan has a fixed set as well, so the anchor missing from the input appears as null.
  EXPECT_EQ(plan, (json{{"ausrichtung", "beat"}, {"anker", nullptr}, {"treffer", {{"beat", 2}}},
                        {"abdeckung", 0.5}, {"einsatz", 1.0}, {"musik_ende", 30.0}}));

  json eigen = begleit;
  eigen["quelle"] = "eigen";
  eigen["start_s"] = 12.5;
  const auto [eigene_musik, eigener_plan] = musik_und_plan(eigen);
  EXPECT_EQ(eigene_musik["quelle"], "eigen");
  EXPECT_EQ(eigene_musik["start_s"], 12.5);

  // Anything but an object gives null for both parts, so damaged or absent companion data needs no
  // special case in the caller.
  for (const json& kein_objekt : {json(nullptr), json("x"), json::array()}) {
    const auto [m, p] = musik_und_plan(kein_objekt);
    EXPECT_TRUE(m.is_null());
    EXPECT_TRUE(p.is_null());
  }
}

TEST(QuelleAusVermerk, Faelle) {
  // Covers the clean-up of the games form. The empty groupId becomes "allgemein" and the missing
  // name "Highlights". "elfmeter" and the number 3 fall out of typen. The spielIds are collected
  // from the entries of spiele, skipping the empty and the missing id, which leaves "s1".
  const json spiel_vermerk{{"umfang", "spiel"},
                           {"groupId", ""},
                           {"spielId", "s1"},
                           {"typen", {"tor", "elfmeter", "custom", 3}},
                           {"spiele", {{{"spielId", "s1"}}, {{"spielId", ""}}, {{"x", 1}}}},
                           {"zwischentitel", "titeltafel"},
                           {"persoenlich", true},
                           {"spielerId", "p1"}};
  EXPECT_EQ(quelle_aus_vermerk(spiel_vermerk),
            (json{{"src", nullptr},
                  {"groupId", "allgemein"},
                  {"groupName", "Highlights"},
                  {"umfang", "spiel"},
                  {"spielId", "s1"},
                  {"wettbewerbId", nullptr},
                  {"typen", {"tor", "custom"}},
                  {"spielIds", {"s1"}},
                  {"zwischentitel", "titeltafel"},
                  {"persoenlich", true},
                  {"spielerId", "p1"}}));

  // Here the ids come directly from spielIds, again without the empty one. The unknown title style
  // "bunt" and a persoenlich without a spielerId leave no keys in the result.
  const json wettbewerb{{"umfang", "wettbewerb"}, {"groupName", "Liga"}, {"spielIds", {"a", "", "b"}},
                        {"zwischentitel", "bunt"},  {"persoenlich", true}};
  EXPECT_EQ(quelle_aus_vermerk(wettbewerb),
            (json{{"src", nullptr}, {"groupId", "allgemein"}, {"groupName", "Liga"}, {"umfang", "wettbewerb"},
                  {"spielId", nullptr}, {"wettbewerbId", nullptr}, {"typen", nullptr}, {"spielIds", {"a", "b"}}}));

  // Without umfang the short form applies. A groupId of the wrong type becomes null here, not
  // "allgemein".
  EXPECT_EQ(quelle_aus_vermerk(json{{"src", "A.mp4"}, {"groupId", 5}}),
            (json{{"src", "A.mp4"}, {"groupId", nullptr}, {"groupName", nullptr}}));
  // An empty src and an unknown umfang leave nothing to point to, so the whole source is null.
  EXPECT_TRUE(quelle_aus_vermerk(json{{"src", ""}, {"umfang", "alles"}}).is_null());
  EXPECT_TRUE(quelle_aus_vermerk(nullptr).is_null());
}

TEST(ServerSchalter, RenderV2NurExaktFalschAus) {
  // The switch is on by default and nothing but the JSON value false turns it off. The number 0
  // and the text "false" do not count, nor does null at either level.
  const std::pair<json, bool> faelle[] = {
      {json::object(), true},
      {json{{"serverSchalter", nullptr}}, true},
      {json{{"serverSchalter", {{"render_v2", nullptr}}}}, true},
      {json{{"serverSchalter", {{"render_v2", 0}}}}, true},
      {json{{"serverSchalter", {{"render_v2", "false"}}}}, true},
      {json{{"serverSchalter", {{"render_v2", true}}}}, true},
      {json{{"serverSchalter", {{"render_v2", false}}}}, false},
  };
  for (const auto& [einstellungen, erwartet] : faelle) EXPECT_EQ(render_v2_aktiv(einstellungen), erwartet) << einstellungen;
}

TEST(ServerSchalter, UploadProfilPflichtNurExaktWahr) {
  EXPECT_FALSE(upload_profil_pflicht(json::object()));
  // The opposite default: off unless the value is exactly true, so the number 1 is not enough.
  EXPECT_FALSE(upload_profil_pflicht(json{{"serverSchalter", {{"upload_profil_pflicht", 1}}}}));
  EXPECT_FALSE(upload_profil_pflicht(json{{"serverSchalter", {{"upload_profil_pflicht", nullptr}}}}));
  EXPECT_TRUE(upload_profil_pflicht(json{{"serverSchalter", {{"upload_profil_pflicht", true}}}}));
}

}  // namespace
}  // namespace fieldreel::jobs
