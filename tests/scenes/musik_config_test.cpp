/*
 * Checks how overrides in JSON become a complete music configuration and how that is written back.
 * `konfig` starts from `STANDARD`, applies a preset if one is named, then takes single values,
 * which are limited to their range or refused with an error. Writing a configuration out and
 * reading it again must give the same one, so several tests send results through `als_json` and
 * `konfig` twice.
 */
#include "scenes/musik_config.hpp"

#include <gtest/gtest.h>

#include "scenes/szenen_fehler.hpp"

namespace fieldreel::szenen {
namespace {

using nlohmann::json;

TEST(MusikKonfig, DefaultsWithoutOverrides) {
  // Unknown names and null values count as not set, and so does a null document.
  for (const json& ohne : {json(), json::object(), json::parse(R"({"unbekannt":1,"ziel":null})")}) {
    const MusikKonfig k = konfig(ohne);
    EXPECT_EQ(k, STANDARD);
    EXPECT_DOUBLE_EQ(k.verlaengern_max, 0.4);
    EXPECT_DOUBLE_EQ(k.kuerzen_max, 0.15);
  }
  const json alle = STANDARD.als_json();
  // Has to be raised together with each setting added to the output.
  EXPECT_EQ(alle.size(), 20u);
  EXPECT_EQ(alle["ziel"], "takt");
  EXPECT_EQ(alle["anker_kandidaten"], 5);
  EXPECT_TRUE(alle["anker_kandidaten"].is_number_integer());
}

TEST(MusikKonfig, PresetsAndLeftOverPairs) {
  struct Fall {
    const char* overrides;
    double verlaengern, kuerzen;
  };
  // A pair that equals the values of another choice is taken as left over and ignored: 0.4 with
  // 0.15 does not override "weit", and 0.6 with 0.2 alone does not widen the standard. One value
  // of a pair on its own does count. Values out of range are limited, so 2 becomes 1.0 and 0.9
  // becomes 0.5.
  const Fall faelle[] = {
      {R"({"spielraum":"weit"})", 0.6, 0.2},
      {R"({"spielraum":"knapp"})", 0.15, 0.1},
      {R"({"spielraum":"weit","verlaengern_max":0.4,"kuerzen_max":0.15})", 0.6, 0.2},
      {R"({"spielraum":"weit","verlaengern_max":0.5,"kuerzen_max":0.25})", 0.5, 0.25},
      {R"({"spielraum":"weit","verlaengern_max":0.4})", 0.4, 0.2},
      {R"({"verlaengern_max":0.6,"kuerzen_max":0.2})", 0.4, 0.15},
      {R"({"verlaengern_max":2})", 1.0, 0.15},
      {R"({"kuerzen_max":-1})", 0.4, 0.0},
      {R"({"kuerzen_max":0.9})", 0.4, 0.5},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.overrides);
    const MusikKonfig k = konfig(json::parse(fall.overrides));
    EXPECT_DOUBLE_EQ(k.verlaengern_max, fall.verlaengern);
    EXPECT_DOUBLE_EQ(k.kuerzen_max, fall.kuerzen);
    EXPECT_EQ(konfig(k.als_json()), k);  // idempotent
  }
  EXPECT_DOUBLE_EQ(konfig(json::parse(R"({"abdeckung_min":0.1})")).abdeckung_min, 0.3);
  EXPECT_DOUBLE_EQ(konfig(json::parse(R"({"abdeckung_min":7})")).abdeckung_min, 1.0);
  // 3.0 is accepted as a whole number and has to be written back as an integer.
  const MusikKonfig ganz = konfig(json::parse(R"({"anker_kandidaten":3.0,"moment_per_ton":true,"schutz_vor":0})"));
  EXPECT_EQ(ganz.anker_kandidaten, 3);
  EXPECT_TRUE(konfig(ganz.als_json()).als_json()["anker_kandidaten"].is_number_integer());
  EXPECT_TRUE(ganz.moment_per_ton);
  EXPECT_DOUBLE_EQ(ganz.schutz_vor, 0.0);
}

TEST(MusikKonfig, EveryWrittenSettingTakesAnOverride) {
  // A setting that als_json writes and konfig does not read would drop a
  // coach's override without a word. Each one is changed in turn, by the kind
  // of its value; the text settings have their own cases above and below.
  const json standard = STANDARD.als_json();
  for (const auto& [name, wert] : standard.items()) {
    SCOPED_TRACE(name);
    json anders;
    if (wert.is_boolean()) {
      anders = !wert.get<bool>();
    } else if (wert.is_number_integer()) {
      anders = wert.get<std::int64_t>() + 1;
    } else if (wert.is_number()) {
      // The step is small so that the changed value stays within its limits. A value cut back to a
      // limit would fail the comparison below.
      anders = wert.get<double>() + 0.05;
    } else {
      continue;
    }
    EXPECT_EQ(konfig(json{{name, anders}}).als_json()[name], anders);
  }
}

TEST(MusikKonfig, RefusedValues) {
  struct Fall {
    const char* overrides;
    const char* text;
  };
  // Unlike the limited pair above, `schutz_vor` refuses a negative number. Types are not
  // converted: a boolean is no number, 1 is no boolean, and "3" stays text.
  const Fall faelle[] = {
      {R"({"ziel":"bar"})", "Unbekanntes ziel: bar"},
      {R"({"ziel":3})", "Unbekanntes ziel: 3"},
      {R"({"spielraum":"riesig"})", "Unbekannter spielraum: riesig"},
      {R"({"anker_kandidaten":2.5})", "Ungueltiger Wert fuer anker_kandidaten: 2.5"},
      {R"({"anker_kandidaten":0})", "Ungueltiger Wert fuer anker_kandidaten: 0"},
      {R"({"schutz_vor":-1})", "Ungueltiger Wert fuer schutz_vor: -1"},
      {R"({"einblenden":true})", "Ungueltiger Wert fuer einblenden: true"},
      {R"({"verlaengern_max":false})", "Ungueltiger Wert fuer verlaengern_max: false"},
      {R"({"ausblenden":"3"})", "Ungueltiger Wert fuer ausblenden: 3"},
      {R"({"moment_per_ton":1})", "Ungueltiger Wert fuer moment_per_ton: 1"},
      {R"([1,2])", "Einstellungen muessen ein Objekt sein."},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.overrides);
    try {
      konfig(json::parse(fall.overrides));
      ADD_FAILURE() << "nicht abgelehnt";
    } catch (const SzenenFehler& fehler) {
      EXPECT_EQ(fehler.code(), "musik_ungueltig");
      EXPECT_STREQ(fehler.what(), fall.text);
    }
  }
}

}  // namespace
}  // namespace fieldreel::szenen
