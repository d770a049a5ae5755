/*
 * Builds, writes and reads the two JSON companions that lie beside a video. The builders copy
 * chosen members of loosely typed input into an ordered object and replace unusable values with
 * null or a default, or leave them out. Writing serialises the object to a part file, which
 * teil_einsetzen then renames onto the target; only the clip note's writer turns failures into a
 * log line and false. Reading goes through one shared check of format and version before the music
 * companion's own demands are tested. The module keeps no state, so the video path is the only
 * link between writing and reading.
 */
#include "render/begleitdateien.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/dateinamen.hpp"
#include "common/datei.hpp"
#include "common/json_lesen.hpp"
#include "common/json_zugriff.hpp"
#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "render/anfrage_form.hpp"
#include "scenes/konstanten.hpp"

namespace fieldreel::render {

using nlohmann::json;

namespace {

// Appends to the whole name and keeps the old extension: "a.mp4" with ".teil" gives "a.mp4.teil".
// Replacing the extension would let videos that differ only in extension share a companion.
fs::path mit_endung(const fs::path& pfad, std::string_view endung) {
  fs::path ergebnis = pfad;
  ergebnis += std::string(endung);
  return ergebnis;
}

using GJ = GeordnetesJson;

// Plain and ordered JSON are different types, so the value is carried over as text. Invalid UTF-8
// is replaced during the dump, because strict handling would throw. Members inside a copied object
// arrive in the sorted order of the plain type.
GJ geordnet(const json& wert) {
  if (wert.is_null() || wert.is_discarded()) return nullptr;
  return GJ::parse(wert.dump(-1, ' ', false, json::error_handler_t::replace));
}

GJ wert_oder_null(const json& objekt, std::string_view schluessel) { return geordnet(mitglied(objekt, schluessel)); }

template <typename J>
std::string als_text(const J& objekt) {
  return objekt.dump(1, ' ', /*ensure_ascii=*/false, J::error_handler_t::replace);
}

// Declared early because json_schreiben, outside this unnamed namespace, calls it before its
// definition further down.
void text_schreiben(const fs::path& pfad, const std::string& text);

// The object when the file holds a companion of this format and a version from 1 to hoechste.
std::optional<json> begleitdatei_lesen(const fs::path& pfad, std::string_view format, int hoechste) {
  auto gelesen = json_aus_datei(pfad);
  auto* zeiger = std::get_if<json>(&gelesen);
  if (zeiger == nullptr || !zeiger->is_object()) return std::nullopt;
  json objekt = std::move(*zeiger);
  const json& fmt = mitglied(objekt, "format");
  if (!fmt.is_string() || fmt.get_ref<const std::string&>() != format) return std::nullopt;
  const json& version = mitglied(objekt, "version");
  if (!version.is_number_integer()) return std::nullopt;
  // An unsigned number too large for int64 turns negative here and is refused by the lower limit.
  const auto v = version.get<std::int64_t>();
  if (v < 1 || v > hoechste) return std::nullopt;
  return objekt;
}

}  // namespace

fs::path sidecar_pfad(const fs::path& video) { return mit_endung(video, MUSIK_BEGLEIT_ENDUNG); }
fs::path lizenz_sidecar_pfad(const fs::path& video) { return mit_endung(video, LIZENZ_BEGLEIT_ENDUNG); }
fs::path teil_pfad(const fs::path& begleitdatei) { return mit_endung(begleitdatei, TEIL_ENDUNG); }

std::string utc_zeit_text(std::time_t zeitpunkt) {
  std::tm teile{};
  ::gmtime_r(&zeitpunkt, &teile);
  char puffer[64];
  // tm counts years from 1900 and months from 0, hence the two corrections; time 0 gives
  // "1970-01-01T00:00:00Z".
  std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", teile.tm_year + 1900, teile.tm_mon + 1,
                teile.tm_mday, teile.tm_hour, teile.tm_min, teile.tm_sec);
  return puffer;
}

GJ sidecar_daten(const json& musik, const json& plan, const json& mix_cfg, const szenen::MusikKonfig& sync_cfg,
                 std::time_t erstellt) {
  GJ daten = GJ::object();
  daten["format"] = SIDECAR_FORMAT;
  daten["version"] = SIDECAR_VERSION;
  daten["erstellt"] = utc_zeit_text(erstellt);
  const json& track = mitglied(musik, "trackId");
  // A track id that is not text is kept in its JSON spelling, so the number 12 becomes "12". A
  // null id becomes empty text, which lies_sidecar refuses when reading the file back.
  daten["track_id"] = track.is_string() ? track.get<std::string>() : (track.is_null() ? std::string() : track.dump());

  const json& credit_quelle = mitglied(musik, "credit");
  GJ credit = GJ::object();
  for (const auto feld : CREDIT_FELDER) {
    // This one field is always written as a boolean: only a real true counts, and a missing value
    // or the text "true" gives false. The other credit fields keep null for a missing value.
    if (feld == "nennung_unterdrueckt") {
      const json& wert = mitglied(credit_quelle, feld);
      credit[std::string(feld)] = wert.is_boolean() && wert.get<bool>();
    } else {
      credit[std::string(feld)] = wert_oder_null(credit_quelle, feld);
    }
  }
  daten["credit"] = std::move(credit);

  daten["ausrichtung"] = wert_oder_null(plan, "ausrichtung");
  const json& anker = mitglied(plan, "anker");
  if (anker.is_object()) {
    daten["anker"] = GJ{{"art", wert_oder_null(anker, "art")},
                          {"quelle", wert_oder_null(anker, "quelle")},
                          {"t_ausgabe", wert_oder_null(anker, "t_ausgabe")},
                          {"abweichung_ms", wert_oder_null(anker, "abweichung_ms")}};
  } else {
    daten["anker"] = nullptr;
  }
  for (const char* schluessel : {"treffer", "abdeckung", "einsatz", "musik_ende"})
    daten[schluessel] = wert_oder_null(plan, schluessel);
  daten["ducking"] = wert_oder_null(mix_cfg, "ducking");
  daten["original"] = wert_oder_null(mix_cfg, "original");
  daten["sync"] = GJ{{"ziel", sync_cfg.ziel}, {"spielraum", sync_cfg.spielraum}};

  const json& eigen = mitglied(musik, "eigen");
  // Only own music adds these members, so "quelle" at the top level marks it; it is separate from
  // the "quelle" inside anker.
  if (eigen.is_object()) {
    daten["quelle"] = "eigen";
    for (const char* schluessel : {"dateiname", "sha256", "start_s", "rechte_bestaetigt_am"})
      daten[schluessel] = wert_oder_null(eigen, schluessel);
    daten["titel"] = nicht_leerer_text_oder_null(eigen, "titel");
  }
  return daten;
}

void json_schreiben(const fs::path& pfad, const GJ& objekt) { text_schreiben(pfad, als_text(objekt)); }
void json_schreiben(const fs::path& pfad, const json& objekt) { text_schreiben(pfad, als_text(objekt)); }

namespace {

void text_schreiben(const fs::path& pfad, const std::string& text) {
  if (const int nummer = datei_synchron_schreiben(pfad, text); nummer != 0) {
    throw std::system_error(nummer, std::generic_category(), "Schreiben von " + pfad.string());
  }
}

// The part file lies in the target's folder, which keeps the rename within one file system. A
// failed write removes it here, while a failed rename is cleaned up by teil_einsetzen, so both
// paths leave the old target untouched.
template <typename J>
void sicher_schreiben(const fs::path& ziel, const J& objekt) {
  const fs::path teil = teil_pfad(ziel);
  try {
    json_schreiben(teil, objekt);
  } catch (...) {
    ::unlink(teil.c_str());
    throw;
  }
  if (const auto fehler = teil_einsetzen(teil, ziel))
    throw std::system_error(fehler, "Umbenennen nach " + ziel.string());
}

}  // namespace

std::error_code teil_einsetzen(const fs::path& teil, const fs::path& ziel) {
  if (::rename(teil.c_str(), ziel.c_str()) != 0) {
    // errno is saved before unlink, which may overwrite it.
    const std::error_code fehler(errno, std::generic_category());
    ::unlink(teil.c_str());
    return fehler;
  }
  // The folder is synced after the rename because the new directory entry is what has to reach the
  // disk. By then the target is already replaced, so the function reports success.
  ordner_syncen(ziel.parent_path());
  return {};
}

void json_sicher_schreiben(const fs::path& ziel, const GJ& objekt) { sicher_schreiben(ziel, objekt); }
void json_sicher_schreiben(const fs::path& ziel, const json& objekt) { sicher_schreiben(ziel, objekt); }

void begleitdateien_entfernen(const fs::path& video) {
  std::error_code ignoriert;
  // The error_code overload keeps remove from throwing, and a companion that does not exist is no
  // error.
  fs::remove(sidecar_pfad(video), ignoriert);
  fs::remove(lizenz_sidecar_pfad(video), ignoriert);
}

std::optional<json> lies_sidecar(const fs::path& video) {
  auto objekt = begleitdatei_lesen(sidecar_pfad(video), SIDECAR_FORMAT, SIDECAR_VERSION);
  if (!objekt) return std::nullopt;
  const json& track = mitglied(*objekt, "track_id");
  if (!track.is_string() || track.get_ref<const std::string&>().empty()) return std::nullopt;
  if (!mitglied(*objekt, "credit").is_object()) return std::nullopt;
  return objekt;
}

std::optional<json> lies_lizenz_sidecar(const fs::path& video) {
  return begleitdatei_lesen(lizenz_sidecar_pfad(video), LIZENZ_SIDECAR_FORMAT, LIZENZ_SIDECAR_VERSION);
}

// Members common to both request forms come first, then those of the games form, then the
// sponsors. Wrong types do not fail the note: depending on the member they give null, a default, a
// shorter list or no member at all.
GJ lizenz_sidecar_daten(const json& anfrage, const std::vector<std::string>& sponsor_ids, std::time_t erstellt) {
  GJ daten = GJ::object();
  daten["format"] = LIZENZ_SIDECAR_FORMAT;
  daten["version"] = LIZENZ_SIDECAR_VERSION;
  daten["erstellt"] = utc_zeit_text(erstellt);
  daten["src"] = nicht_leerer_text_oder_null(anfrage, "src");
  const GJ group_id = nicht_leerer_text_oder_null(anfrage, "groupId");
  daten["groupId"] = group_id.is_null() ? GJ(szenen::GRUPPE_ALLGEMEIN) : group_id;
  const GJ group_name = nicht_leerer_text_oder_null(anfrage, "groupName");
  daten["groupName"] = group_name.is_null() ? GJ(szenen::GRUPPE_NAME_STANDARD) : group_name;

  if (ist_spiele_form(anfrage)) {
    const json& umfang = mitglied(anfrage, "umfang");
    // Only a scope listed in UMFAENGE is copied; any other text is written as null.
    const bool umfang_gueltig =
        umfang.is_string() && std::find(UMFAENGE.begin(), UMFAENGE.end(), umfang.get<std::string>()) != UMFAENGE.end();
    daten["umfang"] = umfang_gueltig ? GJ(umfang.get<std::string>()) : GJ(nullptr);
    daten["spielId"] = nicht_leerer_text_oder_null(anfrage, "spielId");
    daten["wettbewerbId"] = nicht_leerer_text_oder_null(anfrage, "wettbewerbId");
    const json& typen = mitglied(anfrage, "typen");
    // Unknown types are dropped one by one, so a list of nothing but unknown types stays an empty
    // list. A value that is no list gives null, which keeps the two cases apart.
    if (typen.is_array()) {
      GJ reduziert = GJ::array();
      for (const auto& typ : typen)
        if (typ.is_string() && szenen::ist_highlight_typ(typ.get_ref<const std::string&>()))
          reduziert.push_back(typ.get<std::string>());
      daten["typen"] = std::move(reduziert);
    } else {
      daten["typen"] = nullptr;
    }
    daten["zwischentitel"] = zwischentitel_art(anfrage);
    GJ spiel_ids = GJ::array();
    const json& spiele = mitglied(anfrage, "spiele");
    if (spiele.is_array())
      for (const auto& spiel : spiele) {
        // A game without a usable id is skipped, so spielIds can be shorter than spiele and its
        // positions need not match.
        const GJ id = nicht_leerer_text_oder_null(spiel, "spielId");
        if (!id.is_null()) spiel_ids.push_back(id);
      }
    daten["spielIds"] = std::move(spiel_ids);
    // Both members appear only for a personal video; their absence means it is not one.
    if (ist_persoenlich(anfrage)) {
      daten["persoenlich"] = true;
      daten["spielerId"] = nicht_leerer_text_oder_null(anfrage, "spielerId");
    }
    const json& szenen_ids = mitglied(anfrage, "szenenIds");
    // Unlike typen, a szenenIds that is no list leaves the member out instead of writing null.
    if (szenen_ids.is_array()) {
      GJ ids = GJ::array();
      for (const auto& id : szenen_ids)
        if (id.is_string()) ids.push_back(id.get<std::string>());
      daten["szenenIds"] = std::move(ids);
    }
    const json& fotos = mitglied(anfrage, "fotos");
    const json& art = mitglied(fotos, "art");
    // Any other art writes no fotos member. With "rahmen" the list zwischen is written empty, even
    // when the request carries entries for it.
    if (art.is_string() && (art == "rahmen" || art == "zwischen")) {
      GJ zwischen = GJ::array();
      if (art == "zwischen") {
        const json& liste = mitglied(fotos, "zwischen");
        if (liste.is_array())
          for (const auto& id : liste)
            if (ist_nicht_leerer_text(id)) zwischen.push_back(id.get<std::string>());
      }
      daten["fotos"] = GJ{{"art", art.get<std::string>()},
                            {"vorspann", nicht_leerer_text_oder_null(fotos, "vorspann")},
                            {"abspann", nicht_leerer_text_oder_null(fotos, "abspann")},
                            {"zwischen", std::move(zwischen)}};
    }
  }

  GJ ids = GJ::array();
  // Keeps the first occurrence and its place: "a", "", "b", "a" gives "a", "b". With no id left,
  // the member is omitted.
  for (const auto& id : sponsor_ids)
    if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  if (!ids.empty()) daten["sponsor_ids"] = std::move(ids);
  return daten;
}

// Must be kept in step with lizenz_sidecar_daten: a member read there but not copied here would be
// lost for a waiting job. Values are copied unchecked, because the filtering happens when the note
// is built.
json lizenz_auszug(const json& anfrage) {
  if (!anfrage.is_object()) return json::object();
  json auszug = json::object();
  for (const char* name : {"src", "groupId", "groupName", "umfang", "spielId", "wettbewerbId", "typen", "zwischentitel",
                           "persoenlich", "spielerId", "szenenIds"}) {
    const json& wert = mitglied(anfrage, name);
    if (!wert.is_null()) auszug[name] = wert;
  }
  // Of the games only their ids are read; a value that is no list only counts as present.
  const json& spiele = mitglied(anfrage, "spiele");
  if (spiele.is_array()) {
    json ids = json::array();
    for (const json& spiel : spiele) {
      const json& id = mitglied(spiel, "spielId");
      // Each game keeps its place, reduced to its id: a game with spielId "x" and a title becomes
      // an object with spielId alone, and one without an id becomes an empty object.
      ids.push_back(id.is_null() ? json::object() : json{{"spielId", id}});
    }
    auszug["spiele"] = std::move(ids);
  } else if (!spiele.is_null()) {
    auszug["spiele"] = json::object();
  }
  const json& fotos = mitglied(anfrage, "fotos");
  if (fotos.is_object()) {
    json teil = json::object();
    for (const char* name : {"art", "vorspann", "abspann", "zwischen"}) {
      const json& wert = mitglied(fotos, name);
      if (!wert.is_null()) teil[name] = wert;
    }
    auszug["fotos"] = std::move(teil);
  }
  return auszug;
}

bool lizenz_sidecar_schreiben(const fs::path& video, const json& anfrage, const std::vector<std::string>& sponsor_ids) {
  try {
    json_sicher_schreiben(lizenz_sidecar_pfad(video), lizenz_sidecar_daten(anfrage, sponsor_ids));
    // std::system_error derives from std::exception, so its handler must come first to log write
    // failures under their own kind.
    return true;
  } catch (const std::system_error& fehler) {
    protokoll(std::string("Zusammenschnitt: Lizenz-Vermerk nicht gespeichert (system_error: ") + fehler.what() + ")");
  } catch (const std::exception& fehler) {
    protokoll(std::string("Zusammenschnitt: Lizenz-Vermerk nicht gespeichert (exception: ") + fehler.what() + ")");
  }
  return false;
}

}  // namespace fieldreel::render
