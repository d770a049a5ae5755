#include "scenes/musik_config.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

#include "scenes/szenen_fehler.hpp"

namespace fieldreel::szenen {
namespace {

constexpr const char* CODE = "musik_ungueltig";

constexpr auto SPIELRAUM_NAMEN = [] {
  std::array<std::string_view, SPIELRAEUME.size()> namen{};
  for (std::size_t i = 0; i < SPIELRAEUME.size(); ++i) namen[i] = SPIELRAEUME[i].name;
  return namen;
}();

// The member a setting lives in; its type is the kind of value it takes: a
// text from a fixed list, a finite number, a whole number from 1 to 1e15, or
// true/false.
using Glied = std::variant<std::string MusikKonfig::*, double MusikKonfig::*, std::int64_t MusikKonfig::*,
                           bool MusikKonfig::*>;

// The range a number setting is clamped into.
struct Bereich {
  double min;
  double max;
};

// One setting of the planner as it is written to and read from JSON.
struct Einstellung {
  std::string_view name;
  Glied glied;
  // Text settings: the accepted values, and how a refusal begins.
  std::span<const std::string_view> erlaubt = {};
  std::string_view unbekannt = {};
  // Number settings: the range the result is clamped into. A clamped setting
  // takes any finite number, also one below 0; the others refuse negatives.
  std::optional<Bereich> klemme = {};
};

// Every setting, once. The text settings come first and in this order: they are
// read, and refused, before all others, and the chosen spielraum decides which
// verlaengern_max/kuerzen_max pair is a left-over.
const Einstellung EINSTELLUNGEN[] = {
    {.name = "ziel", .glied = &MusikKonfig::ziel, .erlaubt = ZIELE, .unbekannt = "Unbekanntes ziel: "},
    {.name = "spielraum",
     .glied = &MusikKonfig::spielraum,
     .erlaubt = SPIELRAUM_NAMEN,
     .unbekannt = "Unbekannter spielraum: "},
    {.name = "verlaengern_max", .glied = &MusikKonfig::verlaengern_max, .klemme = Bereich{0.0, 1.0}},
    {.name = "kuerzen_max", .glied = &MusikKonfig::kuerzen_max, .klemme = Bereich{0.0, 0.5}},
    {.name = "schutz_vor", .glied = &MusikKonfig::schutz_vor},
    {.name = "schutz_nach", .glied = &MusikKonfig::schutz_nach},
    {.name = "anker_toleranz", .glied = &MusikKonfig::anker_toleranz},
    {.name = "anker_kandidaten", .glied = &MusikKonfig::anker_kandidaten},
    {.name = "hoehepunkt_kandidaten", .glied = &MusikKonfig::hoehepunkt_kandidaten},
    {.name = "abdeckung_min", .glied = &MusikKonfig::abdeckung_min, .klemme = Bereich{0.3, 1.0}},
    {.name = "einblenden", .glied = &MusikKonfig::einblenden},
    {.name = "ausblenden", .glied = &MusikKonfig::ausblenden},
    {.name = "schluss_toleranz", .glied = &MusikKonfig::schluss_toleranz},
    {.name = "kosten_kein_raster", .glied = &MusikKonfig::kosten_kein_raster},
    {.name = "kosten_beat_statt_downbeat", .glied = &MusikKonfig::kosten_beat_statt_downbeat},
    {.name = "kosten_je_100ms", .glied = &MusikKonfig::kosten_je_100ms},
    {.name = "faktor_kuerzen", .glied = &MusikKonfig::faktor_kuerzen},
    {.name = "kosten_je_s_frueher", .glied = &MusikKonfig::kosten_je_s_frueher},
    {.name = "kosten_schnitt_im_pfiff", .glied = &MusikKonfig::kosten_schnitt_im_pfiff},
    {.name = "moment_per_ton", .glied = &MusikKonfig::moment_per_ton},
};

const Einstellung* einstellung(std::string_view name) {
  for (const auto& e : EINSTELLUNGEN) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

std::string wert_text(const nlohmann::json& wert) { return wert.is_string() ? wert.get<std::string>() : wert.dump(); }

[[noreturn]] void ungueltig(const std::string& schluessel, const nlohmann::json& wert) {
  throw SzenenFehler(CODE, "Ungueltiger Wert fuer " + schluessel + ": " + wert_text(wert));
}

const Spielraum* spielraum_von(std::string_view name) {
  for (const auto& spielraum : SPIELRAEUME) {
    if (spielraum.name == name) return &spielraum;
  }
  return nullptr;
}

double zahl(const std::string& schluessel, const nlohmann::json& wert, bool negativ_erlaubt) {
  if (!wert.is_number()) ungueltig(schluessel, wert);
  const double zahl = wert.get<double>();
  if (!std::isfinite(zahl) || (zahl < 0 && !negativ_erlaubt)) ungueltig(schluessel, wert);
  return zahl;
}

std::int64_t ganzzahl(const std::string& schluessel, const nlohmann::json& wert) {
  const double wert_d = zahl(schluessel, wert, false);
  if (wert_d != std::floor(wert_d) || wert_d < 1 || wert_d > 1e15) ungueltig(schluessel, wert);
  return static_cast<std::int64_t>(wert_d);
}

// Reads the override of one number or true/false setting into `ergebnis`.
void uebernehmen(MusikKonfig& ergebnis, const Einstellung& e, const std::string& schluessel,
                 const nlohmann::json& wert) {
  std::visit(
      [&](auto glied) {
        using Typ = std::remove_reference_t<decltype(ergebnis.*glied)>;
        if constexpr (std::is_same_v<Typ, bool>) {
          if (!wert.is_boolean()) ungueltig(schluessel, wert);
          ergebnis.*glied = wert.get<bool>();
        } else if constexpr (std::is_same_v<Typ, std::int64_t>) {
          ergebnis.*glied = ganzzahl(schluessel, wert);
        } else if constexpr (std::is_same_v<Typ, double>) {
          ergebnis.*glied = zahl(schluessel, wert, e.klemme.has_value());
        } else {
          static_assert(std::is_same_v<Typ, std::string>, "a kind of setting without a reader");
        }
      },
      e.glied);
}

}  // namespace

nlohmann::json MusikKonfig::als_json() const {
  nlohmann::json werte = nlohmann::json::object();
  for (const auto& e : EINSTELLUNGEN) {
    std::visit([&](auto glied) { werte[std::string(e.name)] = this->*glied; }, e.glied);
  }
  return werte;
}

MusikKonfig konfig(const nlohmann::json& overrides) {
  MusikKonfig ergebnis;
  if (overrides.is_null()) return ergebnis;
  if (!overrides.is_object()) throw SzenenFehler(CODE, "Einstellungen muessen ein Objekt sein.");

  nlohmann::json werte = nlohmann::json::object();
  for (const auto& [schluessel, wert] : overrides.items()) {
    if (einstellung(schluessel) && !wert.is_null()) werte[schluessel] = wert;
  }

  for (const auto& e : EINSTELLUNGEN) {
    const auto* glied = std::get_if<std::string MusikKonfig::*>(&e.glied);
    const std::string schluessel(e.name);
    if (!glied || !werte.contains(schluessel)) continue;
    const auto& wert = werte[schluessel];
    const bool bekannt =
        wert.is_string() && std::find(e.erlaubt.begin(), e.erlaubt.end(), wert.get<std::string>()) != e.erlaubt.end();
    if (!bekannt) {
      throw SzenenFehler(CODE, std::string(e.unbekannt) + wert_text(wert));
    }
    ergebnis.*(*glied) = wert.get<std::string>();
    werte.erase(schluessel);
  }

  // A pair that equals another preset's pair is a left-over of a settings
  // object built for that preset; the chosen preset's pair replaces it.
  if (werte.contains("verlaengern_max") && werte.contains("kuerzen_max")) {
    const auto& laenger = werte["verlaengern_max"];
    const auto& kuerzer = werte["kuerzen_max"];
    for (const auto& anderer : SPIELRAEUME) {
      if (anderer.name == ergebnis.spielraum || !laenger.is_number() || !kuerzer.is_number()) continue;
      if (laenger.get<double>() == anderer.verlaengern_max && kuerzer.get<double>() == anderer.kuerzen_max) {
        werte.erase("verlaengern_max");
        werte.erase("kuerzen_max");
        break;
      }
    }
  }
  const Spielraum* gewaehlt = spielraum_von(ergebnis.spielraum);
  ergebnis.verlaengern_max = gewaehlt->verlaengern_max;
  ergebnis.kuerzen_max = gewaehlt->kuerzen_max;

  for (const auto& [schluessel, wert] : werte.items()) {
    uebernehmen(ergebnis, *einstellung(schluessel), schluessel, wert);
  }

  for (const auto& e : EINSTELLUNGEN) {
    if (!e.klemme) continue;
    double& wert = ergebnis.*std::get<double MusikKonfig::*>(e.glied);
    wert = std::clamp(wert, e.klemme->min, e.klemme->max);
  }
  return ergebnis;
}

}  // namespace fieldreel::szenen
