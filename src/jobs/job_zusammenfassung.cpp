/*
 * Reduces two parsed companion objects to the fields a job record carries, rebuilding each result
 * key by key so that unlisted input keys are dropped. musik_und_plan fills missing fields with
 * null and checks little else. quelle_aus_vermerk also checks values: it picks the form by
 * `umfang`, falls back to `src`, and gives null when neither applies. Some of its keys are added
 * only when their value passes, so a reader must expect absent keys as well as null ones.
 */
#include "jobs/job_zusammenfassung.hpp"

#include <string>
#include <string_view>

#include "common/json_zugriff.hpp"
#include "jobs/anfrage_text.hpp"
#include "render/begleitdateien.hpp"
#include "scenes/konstanten.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

namespace {

json nicht_leerer_text_oder(const json& objekt, std::string_view schluessel, std::string_view standard) {
  const json& wert = mitglied(objekt, schluessel);
  return ist_nicht_leerer_text(wert) ? wert : json(std::string(standard));
}

bool ist_highlight_typ(const json& wert) {
  if (!wert.is_string()) return false;
  for (const char* typ : HIGHLIGHT_TYPEN)
    if (wert.get_ref<const std::string&>() == typ) return true;
  return false;
}

// `spielIds` wins whenever it is a list, even an empty one; only otherwise are the ids gathered
// from `spiele`. Null means that neither is a list, and the caller then leaves the key out, while
// an empty array means there was a list without usable ids. With `spielIds` ["a", "", 7] the
// result is ["a"].
json spiel_ids(const json& vermerk) {
  json ids = json::array();
  const json& liste = mitglied(vermerk, "spielIds");
  if (liste.is_array()) {
    for (const json& id : liste)
      if (ist_nicht_leerer_text(id)) ids.push_back(id);
    return ids;
  }
  const json& spiele = mitglied(vermerk, "spiele");
  if (!spiele.is_array()) return nullptr;
  for (const json& spiel : spiele) {
    const json& id = mitglied(spiel, "spielId");
    if (ist_nicht_leerer_text(id)) ids.push_back(id);
  }
  return ids;
}

}  // namespace

std::pair<json, json> musik_und_plan(const json& begleitdatei) {
  if (!begleitdatei.is_object()) return {nullptr, nullptr};

  json musik{{"track_id", mitglied(begleitdatei, "track_id")}};
  const json& credit = mitglied(begleitdatei, "credit");
  for (std::string_view feld : render::CREDIT_FELDER) musik[std::string(feld)] = mitglied(credit, feld);
  if (mitglied(begleitdatei, "quelle") == "eigen") {
    musik["quelle"] = "eigen";
    musik["start_s"] = mitglied(begleitdatei, "start_s");
  }

  json plan{{"ausrichtung", mitglied(begleitdatei, "ausrichtung")},
            {"anker", nullptr},
            {"treffer", mitglied(begleitdatei, "treffer")},
            {"abdeckung", mitglied(begleitdatei, "abdeckung")},
            {"einsatz", mitglied(begleitdatei, "einsatz")},
            {"musik_ende", mitglied(begleitdatei, "musik_ende")}};
  const json& anker = mitglied(begleitdatei, "anker");
  if (anker.is_object())
    plan["anker"] = json{{"art", mitglied(anker, "art")},
                         {"quelle", mitglied(anker, "quelle")},
                         {"abweichung_ms", mitglied(anker, "abweichung_ms")}};
  return {std::move(musik), std::move(plan)};
}

json quelle_aus_vermerk(const json& vermerk) {
  if (!vermerk.is_object()) return nullptr;
  const json& umfang = mitglied(vermerk, "umfang");
  if (umfang == "spiel" || umfang == "wettbewerb") {
    json quelle{{"src", nullptr},
                {"groupId", nicht_leerer_text_oder(vermerk, "groupId", szenen::GRUPPE_ALLGEMEIN)},
                {"groupName", nicht_leerer_text_oder(vermerk, "groupName", szenen::GRUPPE_NAME_STANDARD)},
                {"umfang", umfang},
                {"spielId", text_oder_null(vermerk, "spielId")},
                {"wettbewerbId", text_oder_null(vermerk, "wettbewerbId")},
                {"typen", nullptr}};
    const json& typen = mitglied(vermerk, "typen");
    if (typen.is_array()) {
      // Unknown types are dropped, not refused, and order and duplicates stay: ["tor", "x", "tor"]
      // becomes ["tor", "tor"]. A list with no known type gives [], whereas a `typen` that is no
      // list stays null.
      json behalten = json::array();
      for (const json& typ : typen)
        if (ist_highlight_typ(typ)) behalten.push_back(typ);
      quelle["typen"] = std::move(behalten);
    }
    if (json ids = spiel_ids(vermerk); !ids.is_null()) quelle["spielIds"] = std::move(ids);
    const json& zwischentitel = mitglied(vermerk, "zwischentitel");
    if (zwischentitel == "einblendung" || zwischentitel == "titeltafel" || zwischentitel == "ohne")
      quelle["zwischentitel"] = zwischentitel;
    // Only the JSON boolean true counts, not 1 or "true", and only with `umfang` "spiel"; with
    // "wettbewerb" the flag is ignored.
    if (mitglied(vermerk, "persoenlich") == true && umfang == "spiel") {
      quelle["persoenlich"] = true;
      quelle["spielerId"] = text_oder_null(vermerk, "spielerId");
    }
    return quelle;
  }
  // Unlike in the form above, missing group fields get no default here and become null.
  const json& src = mitglied(vermerk, "src");
  if (ist_nicht_leerer_text(src))
    return json{{"src", src}, {"groupId", text_oder_null(vermerk, "groupId")},
                {"groupName", text_oder_null(vermerk, "groupName")}};
  return nullptr;
}

}  // namespace fieldreel::jobs
