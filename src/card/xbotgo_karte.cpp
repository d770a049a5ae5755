/*
 * Turns the card's folder tree into one JSON answer. karte_lesen first indexes the video folder by
 * file size; then spiele reads the match files and notes the recordings they list, and einzelne
 * groups the remaining camera files by day. Both build their recordings through aufnahme, which
 * joins a video with its two companion files and looks its size up in the index. One Lesestand
 * passes by reference through these steps with the index, the folder checks and the hints. spiele
 * has to run before einzelne, or recordings that belong to a match would appear a second time.
 */
#include "card/xbotgo_karte.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "card/karten_json.hpp"
#include "card/karten_layout.hpp"
#include "card/karten_werte.hpp"
#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "library/video_dateien.hpp"

namespace fieldreel::card {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The first name of a video in the video folder for each file size.
using GroessenVerzeichnis = std::map<std::uintmax_t, std::string>;

// Whether a day folder and its companion folder are real folders (no links).
struct TagOrdner {
  bool echt = false;
  bool daten_echt = false;
};

// What the reading of one card collects besides its answer.
struct Lesestand {
  fs::path wurzel;
  GroessenVerzeichnis groessen;
  // Starts as an array so that a reading without hints answers [] and not null.
  json hinweise = json::array();
  // Filled by spiel and consulted by einzelne, which leaves out what is in here.
  std::set<std::pair<std::string, std::string>> spiel_aufnahmen;  // (day folder, lower-cased file name)
  std::map<std::string, TagOrdner> tag_ordner;                     // looked at once per day folder
};

// Files directly in the video folder with a video extension in any case (a
// download's ".part" file never has one), by lower-cased name; only sizes are read.
GroessenVerzeichnis groessen_im_videos_ordner(const fs::path& videos_dir) {
  GroessenVerzeichnis groessen;
  if (videos_dir.empty()) return groessen;
  std::error_code fehler;
  std::vector<std::pair<std::string, library::VideoDatei>> videos;  // (lower-cased name, file)
  for (library::VideoDatei& video : library::video_dateien(videos_dir, fehler)) videos.emplace_back(klein(video.name), std::move(video));
  std::sort(videos.begin(), videos.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first, a.second.name) < std::tie(b.first, b.second.name);
  });
  // emplace keeps the entry already there, so of several files with one size the first in sorted
  // order gives the name: with "b.mp4" and "A.mp4" both at 500 bytes, 500 leads to "A.mp4".
  for (const auto& [klein_name, video] : videos) groessen.emplace(video.groesse_bytes, video.name);
  return groessen;
}

json freier_platz(const fs::path& videos_dir) {
  if (videos_dir.empty()) return nullptr;
  std::error_code fehler;
  const fs::space_info platz = fs::space(videos_dir, fehler);
  // An amount that cannot be determined is reported as -1 cast to unsigned, which would otherwise
  // be shown as an enormous free space.
  if (fehler || platz.available == static_cast<std::uintmax_t>(-1)) return nullptr;
  return platz.available;
}

// A companion file's content; nullopt (and no hint) when it is absent, nullopt
// with a hint when it is present but unreadable.
std::optional<json> begleitdatei(Lesestand& stand, const fs::path& pfad, const char* hinweis_art) {
  std::error_code fehler;
  // symlink_status looks at the entry itself, so a link with a missing target still counts as
  // present. A status that cannot be read counts as absent and leaves no hint.
  if (!fs::exists(fs::symlink_status(pfad, fehler))) return std::nullopt;
  try {
    return lade_json(pfad);
  } catch (const KartenFehler&) {
    stand.hinweise.push_back(std::string(hinweis_art) + pfad.filename().string());
    return std::nullopt;
  }
}

// Answers with the same keys in every case. A match may list a recording that is no longer on the
// card; "vorhanden" is then false, and size, duration, start and marks come from the companion
// files as far as these exist.
json aufnahme(Lesestand& stand, const std::string& tag_ordner, const std::string& name) {
  const fs::path ordner = stand.wurzel / tag_ordner;
  const fs::path video = ordner / name;
  const fs::path daten = ordner / KARTEN_DATEN_ORDNER;
  // try_emplace adds an entry only for a day folder not seen before, so later recordings of the
  // same day reuse both results. If the day folder itself is not real, daten_echt stays false
  // without a look at the companion folder.
  auto [gesehen, neu] = stand.tag_ordner.try_emplace(tag_ordner);
  if (neu) {
    gesehen->second.echt = ist_echter_ordner(ordner);
    gesehen->second.daten_echt = gesehen->second.echt && ist_echter_ordner(daten);
  }
  const bool ordner_echt = gesehen->second.echt;
  const bool daten_echt = gesehen->second.daten_echt;
  const std::string stamm = fs::path(name).stem().string();

  json vdata = json::object();
  if (daten_echt) {
    // Valid JSON that is not an object leaves vdata as the empty object, without a hint. The
    // value() calls further down depend on this, because they throw on anything but an object.
    if (auto inhalt = begleitdatei(stand, daten / (stamm + ".vdata"), "vdata_unlesbar:"); inhalt && inhalt->is_object()) {
      vdata = std::move(*inhalt);
    }
  }
  std::vector<double> marken;
  if (daten_echt) {
    if (auto inhalt = begleitdatei(stand, daten / (stamm + ".mark"), "mark_unlesbar:")) marken = marken_aus_json(*inhalt);
  }

  const bool vorhanden = ordner_echt && ist_echte_datei(video);
  std::uintmax_t groesse = 0;
  bool groesse_bekannt = false;
  if (vorhanden) {
    std::error_code fehler;
    groesse = fs::file_size(video, fehler);
    groesse_bekannt = !fehler;
    // On failure file_size returns the largest possible number, which must not pass for a size.
    if (fehler) groesse = 0;
  }
  // The measured size wins over the one in the .vdata file. The flag is asked instead of groesse
  // == 0, so a file that really is empty keeps its measured 0.
  if (!groesse_bekannt) {
    if (const auto aus_vdata = ganze_zahl(vdata.value("size", json()))) groesse = *aus_vdata;
  }

  json dauer = nullptr;
  if (const auto sekunden = zahl(vdata.value("duration", json())); sekunden && *sekunden > 0) dauer = *sekunden;

  json beginn = nullptr;
  // The time in the .vdata file goes first and the file name is only the fallback; with neither,
  // the start stays null.
  if (auto zeit = karten_zeit(vdata.value("file_time", json()))) {
    beginn = *zeit;
  } else if (auto aus_name = zeit_aus_name(name)) {
    beginn = *aus_name;
  }

  json schon_da = nullptr;
  // 0 stands for an unknown size as well as an empty file, so it is never matched against the
  // index.
  if (groesse != 0) {
    if (const auto gleich = stand.groessen.find(groesse); gleich != stand.groessen.end()) schon_da = gleich->second;
  }

  return json{{"pfad", video.generic_string()}, {"name", name},       {"groesse", groesse},
              {"dauer", dauer},                 {"beginn", beginn},   {"marken", marken},
              {"vorhanden", vorhanden},         {"schonDa", schon_da}};
}

// A missing or differently typed member becomes an empty object, so callers can use value() on the
// result without a check.
json unterobjekt(const json& eltern, const char* schluessel) {
  const auto feld = eltern.find(schluessel);
  return feld != eltern.end() && feld->is_object() ? *feld : json::object();
}

std::string getrimmter_text(const json& objekt, const char* schluessel) {
  const auto feld = objekt.find(schluessel);
  if (feld == objekt.end() || !feld->is_string()) return {};
  return std::string(trimmen(feld->get_ref<const std::string&>()));
}

std::string spiel_id(const json& info, const std::string& stamm) {
  const auto feld = info.find("MatchId");
  if (feld == info.end()) return stamm;
  std::string text;
  if (feld->is_string()) {
    text = std::string(trimmen(feld->get_ref<const std::string&>()));
  } else if (feld->is_number_unsigned()) {
    text = std::to_string(feld->get<std::uint64_t>());
  } else if (feld->is_number_integer()) {
    text = std::to_string(feld->get<std::int64_t>());
  } else if (const auto reell = zahl(*feld)) {
    text = zahl_text(*reell);
  }
  // A blank id, or a value that is neither text nor a number, ends up here as empty text and gives
  // way to the file's stem.
  return text.empty() ? stamm : text;
}

json spielstand(const json& heim, const json& gast) {
  const auto tore_heim = ganze_zahl(heim.value("TeamScore", json()));
  const auto tore_gast = ganze_zahl(gast.value("TeamScore", json()));
  // Tests whether both numbers are present, not their values: 0 to 0 is a valid score, while a
  // score for one side alone gives null.
  if (!tore_heim || !tore_gast) return nullptr;
  return json::array({*tore_heim, *tore_gast});
}

std::optional<json> spiel(Lesestand& stand, const fs::path& datei) {
  const std::string datei_name = datei.filename().string();
  json inhalt;
  try {
    inhalt = lade_json(datei);
  } catch (const KartenFehler&) {
    stand.hinweise.push_back("match_unlesbar:" + datei_name);
    return std::nullopt;
  }
  // Only a file that is no JSON object costs the whole match. Missing sections or fields merely
  // leave empty texts, nulls or an empty list in the answer.
  if (!inhalt.is_object()) {
    stand.hinweise.push_back("match_unlesbar:" + datei_name);
    return std::nullopt;
  }
  const json info = unterobjekt(inhalt, "MatchInfo");
  const json heim = unterobjekt(inhalt, "HomeInfo");
  const json gast = unterobjekt(inhalt, "AwayInfo");

  json dateien = json::array();
  if (const auto liste = inhalt.find("VideoList"); liste != inhalt.end() && liste->is_array()) {
    for (const json& eintrag : *liste) {
      if (!eintrag.is_object()) continue;
      const std::string ordner = getrimmter_text(eintrag, "FolderName");
      const std::string name = getrimmter_text(eintrag, "FileName");
      // Both names come from the match file and become parts of a path in aufnahme, so they are
      // checked before use. A rejected entry is dropped without a hint.
      if (!ist_tag_ordner_name(ordner) || !ist_blanker_dateiname(name)) continue;
      dateien.push_back(aufnahme(stand, ordner, name));
      // Noted even when the video is missing from the card. The name is lower-cased as in the
      // lookup in einzelne; the two must stay alike.
      stand.spiel_aufnahmen.emplace(ordner, klein(name));
    }
  }

  std::string name = getrimmter_text(info, "MatchName");
  // A name that is just "Game", in any case, counts as no name; "Game 2" is kept.
  if (klein(name) == "game") name.clear();

  json beginn = oder_null(karten_zeit(info.value("MatchStart", json())));
  // Takes the first recording in the order of the list, not the earliest one, and its start may be
  // null too.
  if (beginn.is_null() && !dateien.empty()) beginn = dateien.front()["beginn"];

  return json{{"id", spiel_id(info, datei.stem().string())},
              {"name", name},
              {"heim", getrimmter_text(heim, "TeamName")},
              {"gast", getrimmter_text(gast, "TeamName")},
              {"stand", spielstand(heim, gast)},
              {"beginn", beginn},
              {"ende", oder_null(karten_zeit(info.value("MatchEnd", json())))},
              {"wappenHeim", oder_null(wappen_url(heim.value("TeamLogo", json())))},
              {"wappenGast", oder_null(wappen_url(gast.value("TeamLogo", json())))},
              {"dateien", std::move(dateien)}};
}

std::string beginn_text(const json& objekt) {
  const json& beginn = objekt.at("beginn");
  return beginn.is_string() ? beginn.get<std::string>() : std::string();
}

json spiele(Lesestand& stand) {
  std::vector<json> gefunden;
  const fs::path daten = stand.wurzel / KARTEN_DATEN_ORDNER;
  const fs::path ordner = daten / KARTEN_SPIELE_ORDNER;
  if (ist_echter_ordner(daten) && ist_echter_ordner(ordner)) {
    for (const std::string& name : eintraege(ordner, Eintragsart::datei)) {
      if (!klein(name).ends_with(".match")) continue;
      if (auto eintrag = spiel(stand, ordner / name)) gefunden.push_back(std::move(*eintrag));
    }
  }
  // Starts are compared as text, which relies on time texts that sort like the times they stand
  // for. A match without a start compares as empty text and so goes last; equal starts keep the
  // order of the listing.
  std::stable_sort(gefunden.begin(), gefunden.end(),
                   [](const json& a, const json& b) { return beginn_text(a) > beginn_text(b); });
  return json(std::move(gefunden));
}

json einzelne(Lesestand& stand) {
  std::vector<json> gruppen;
  for (const std::string& tag : eintraege(stand.wurzel, Eintragsart::ordner)) {
    if (!ist_tag_ordner_name(tag)) continue;
    std::vector<json> dateien;
    for (const std::string& name : eintraege(stand.wurzel / tag, Eintragsart::datei)) {
      if (!ist_kamera_aufnahme_name(name) || stand.spiel_aufnahmen.count({tag, klein(name)}) != 0) continue;
      dateien.push_back(aufnahme(stand, tag, name));
    }
    if (dateien.empty()) continue;
    std::stable_sort(dateien.begin(), dateien.end(), [](const json& a, const json& b) {
      const bool a_ohne = !a.at("beginn").is_string();
      const bool b_ohne = !b.at("beginn").is_string();
      // Within a day the order is ascending, unlike the matches, and recordings without a start
      // come first. Equal starts are ordered by name.
      if (a_ohne != b_ohne) return a_ohne;
      if (beginn_text(a) != beginn_text(b)) return beginn_text(a) < beginn_text(b);
      return a.at("name").get<std::string>() < b.at("name").get<std::string>();
    });
    // "20240315" is cut into "2024", "03" and "15" and becomes "2024-03-15". The name check above
    // has to come first, since substr throws when its start lies beyond the end.
    const std::string tag_text = tag.substr(0, 4) + "-" + tag.substr(4, 2) + "-" + tag.substr(6, 2);
    gruppen.push_back(json{{"tag", tag_text}, {"dateien", std::move(dateien)}});
  }
  // Reversing puts the newest day first provided that eintraege lists the folder names in
  // ascending order.
  std::reverse(gruppen.begin(), gruppen.end());
  return json(std::move(gruppen));
}

}  // namespace

json karte_lesen(const std::string& wurzel, const fs::path& videos_dir) {
  Lesestand stand;
  stand.wurzel = fs::path(wurzel);
  stand.groessen = groessen_im_videos_ordner(videos_dir);
  json frei = freier_platz(videos_dir);
  json gefundene_spiele = spiele(stand);
  json gefundene_einzelne = einzelne(stand);
  // Assembled only after both walks, because each of them may still add to the hints that are
  // moved in here.
  return json{{"wurzel", wurzel},
              {"frei", std::move(frei)},
              {"spiele", std::move(gefundene_spiele)},
              {"einzeln", std::move(gefundene_einzelne)},
              {"hinweise", std::move(stand.hinweise)}};
}

}  // namespace fieldreel::card
