/*
 * Converts upload-version orders between their struct, their JSON form and the file that keeps
 * them. Loading is forgiving: an entry that breaks a basic rule is dropped alone, and a bad
 * optional field is emptied without losing the order. File names pass through videos_adresse,
 * which keeps the last path component, and follow-ups pass through nachher_pruefen, which rebuilds
 * them field by field. Writing goes to a neighbouring temporary file that then replaces the old
 * one, so a failed write leaves the previous orders in place.
 */
#include "jobs/fassung_auftrag.hpp"

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "common/datei.hpp"
#include "common/dateinamen.hpp"
#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "common/zeit.hpp"
#include "library/namen.hpp"
#include "render/anfrage_form.hpp"
#include "render/upload_fassung.hpp"

namespace fieldreel::jobs {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// fassungen.json holds a few hundred orders at most; anything far larger is no file of ours.
constexpr std::size_t DATEI_HOECHSTENS_BYTES = 8 << 20;

bool ist_status(std::string_view text) {
  return text == STATUS_WARTET || text == STATUS_LAEUFT || text == STATUS_FERTIG || text == STATUS_FEHLER;
}

// A missing field and one of the wrong type both give nullopt, so callers need no separate type
// test.
std::optional<std::string> text_von(const json& objekt, std::string_view schluessel) {
  const json& wert = mitglied(objekt, schluessel);
  if (!wert.is_string()) return std::nullopt;
  return wert.get<std::string>();
}

}  // namespace

// The min keeps substr from throwing when datei is shorter than the prefix; the name is then
// empty.
std::string FassungAuftrag::dateiname() const { return datei.substr(std::min(datei.size(), VIDEOS_PRAEFIX.size())); }

json als_json(const FassungAuftrag& a) {
  return {{"id", a.id},
          {"datei", a.datei},
          {"profil", a.profil},
          {"status", a.status},
          {"fortschritt", std::round(a.fortschritt * 10.0) / 10.0},
          {"ergebnis", oder_null(a.ergebnis)},
          {"umgepackt", oder_null(a.umgepackt)},
          {"nachher", a.nachher},
          {"hinweisCode", oder_null(a.hinweis_code)},
          {"fehlerCode", oder_null(a.fehler_code)},
          {"fehler", oder_null(a.fehler)},
          {"erstellt", a.erstellt},
          {"fertigAm", oder_null(a.fertig_am)}};
}

std::optional<std::string> videos_adresse(std::string_view text) {
  const auto name = library::gesendeter_dateiname(text);
  if (!name) return std::nullopt;
  return std::string(VIDEOS_PRAEFIX) + *name;
}

// Two kinds of nothing: a JSON null inside the optional means no follow-up was wanted, nullopt
// means the value was refused.
std::optional<json> nachher_pruefen(const json& wert) {
  if (wert.is_null()) return json();
  if (!wert.is_object() || mitglied(wert, "art") != "hochladen" || !render::ist_uuid_wert(mitglied(wert, "teamId")))
    return std::nullopt;
  json geprueft = {{"art", "hochladen"}, {"teamId", mitglied(wert, "teamId")}};
  const json& team_name = mitglied(wert, "teamName");
  geprueft["teamName"] = team_name.is_string()
                             ? json(std::string(erste_zeichen_utf8(team_name.get<std::string>(), TEAM_NAME_HOECHSTENS)))
                             : json();
  // Compared strictly with the boolean, so 1 or "true" counts as false.
  geprueft["freigeben"] = mitglied(wert, "freigeben") == true;
  if (render::ist_uuid_wert(mitglied(wert, "kontoId"))) geprueft["kontoId"] = mitglied(wert, "kontoId");
  return geprueft;
}

std::string fassung_zeit(std::chrono::system_clock::time_point zeitpunkt) {
  return iso_ortszeit(std::chrono::floor<std::chrono::seconds>(zeitpunkt));
}

std::optional<std::chrono::system_clock::time_point> fassung_zeit_lesen(std::string_view text) {
  constexpr std::size_t LAENGE = 19;
  // The exact length rules out fractions of a second and zone suffixes, which sscanf would leave
  // unread without complaint.
  if (text.size() != LAENGE) return std::nullopt;
  std::tm teile{};
  char t = 0;
  // sscanf needs a terminated string, which a string_view does not promise.
  const std::string kopie(text);
  if (std::sscanf(kopie.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &teile.tm_year, &teile.tm_mon, &teile.tm_mday, &t,
                  &teile.tm_hour, &teile.tm_min, &teile.tm_sec) != 7 || t != 'T')
    return std::nullopt;
  // struct tm counts years from 1900 and months from 0: 2026-12 becomes 126 and 11. The -1 below
  // lets mktime work out whether summer time applies on that day.
  teile.tm_year -= 1900;
  teile.tm_mon -= 1;
  teile.tm_isdst = -1;
  const std::time_t zeit = std::mktime(&teile);
  if (zeit == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(zeit);
}

std::optional<FassungAuftrag> auftrag_normalisieren(const json& eintrag, std::chrono::system_clock::time_point jetzt) {
  if (!eintrag.is_object() || !ist_nicht_leerer_text(mitglied(eintrag, "id"))) return std::nullopt;
  const auto datei = text_von(eintrag, "datei");
  const auto profil = text_von(eintrag, "profil");
  const auto status = text_von(eintrag, "status");
  if (!datei || !datei->starts_with(VIDEOS_PRAEFIX) || !profil || !render::upload_profil(*profil) || !status ||
      !ist_status(*status))
    return std::nullopt;
  FassungAuftrag auftrag;
  auftrag.id = mitglied(eintrag, "id").get<std::string>();
  // Only the last component counts, so that no loaded name reaches outside the video folder.
  const auto adresse = videos_adresse(std::string_view(*datei).substr(VIDEOS_PRAEFIX.size()));
  if (!adresse) return std::nullopt;
  auftrag.datei = *adresse;
  auftrag.profil = *profil;
  auftrag.status = *status;
  const json& fortschritt = mitglied(eintrag, "fortschritt");
  // Numbers outside the range are pulled in, so 140 loads as 100.
  auftrag.fortschritt = fortschritt.is_number() ? std::clamp(fortschritt.get<double>(), 0.0, 100.0) : 0.0;
  if (const auto ergebnis = text_von(eintrag, "ergebnis")) {
    // Accepted with or without the prefix: "a.mp4" and "Videos/a.mp4" both load as "Videos/a.mp4".
    // An unusable name leaves the result empty but keeps the order.
    auftrag.ergebnis = videos_adresse(ergebnis->starts_with(VIDEOS_PRAEFIX) ? ergebnis->substr(VIDEOS_PRAEFIX.size())
                                                                            : *ergebnis);
  }
  if (mitglied(eintrag, "umgepackt").is_boolean()) auftrag.umgepackt = mitglied(eintrag, "umgepackt").get<bool>();
  // A refused follow-up becomes null here, so the order survives without it.
  auftrag.nachher = nachher_pruefen(mitglied(eintrag, "nachher")).value_or(json());
  auftrag.hinweis_code = text_von(eintrag, "hinweisCode");
  auftrag.fehler_code = text_von(eintrag, "fehlerCode");
  auftrag.fehler = text_von(eintrag, "fehler");
  auftrag.erstellt = text_von(eintrag, "erstellt").value_or(fassung_zeit(jetzt));
  auftrag.fertig_am = text_von(eintrag, "fertigAm");
  return auftrag;
}

FassungenInhalt fassungen_lesen(const fs::path& datei, std::chrono::system_clock::time_point jetzt) {
  FassungenInhalt inhalt;
  std::string text;
  const int fehler = begrenzt_lesen(datei, DATEI_HOECHSTENS_BYTES, text);
  // Any error other than ENOENT still counts as an existing file, so the caller can tell an
  // unreadable file from a first start.
  inhalt.datei_da = fehler != ENOENT;
  if (fehler != 0) return inhalt;
  // Parsing without exceptions gives a discarded value for broken text, which fails the is_object
  // test below.
  const json gelesen = json::parse(text, nullptr, false);
  // The integer test is needed beside the comparison because the JSON library treats 1.0 as equal
  // to 1.
  if (!gelesen.is_object() || mitglied(gelesen, "version") != FASSUNGEN_VERSION ||
      !mitglied(gelesen, "version").is_number_integer() || !mitglied(gelesen, "auftraege").is_array())
    return inhalt;
  for (const json& eintrag : gelesen["auftraege"]) {
    if (auto auftrag = auftrag_normalisieren(eintrag, jetzt)) inhalt.auftraege.push_back(std::move(*auftrag));
  }
  return inhalt;
}

void fassungen_schreiben(const fs::path& datei, const std::vector<FassungAuftrag>& auftraege) {
  json liste = json::array();
  for (const FassungAuftrag& auftrag : auftraege) liste.push_back(als_json(auftrag));
  const json inhalt = {{"version", FASSUNGEN_VERSION}, {"auftraege", std::move(liste)}};
  const fs::path vorlaeufig = fs::path(datei.string() + ".tmp");
  // Invalid UTF-8 in a text is replaced instead of making dump throw, so one odd name cannot block
  // saving the whole list.
  if (const int fehler = datei_synchron_schreiben(vorlaeufig, inhalt.dump(1, ' ', false, json::error_handler_t::replace)))
    throw std::system_error(fehler, std::generic_category(), vorlaeufig.string());
  std::error_code fehler;
  // The new content is synced before the rename, so that a crash cannot leave the final name
  // pointing at half-written data.
  fs::rename(vorlaeufig, datei, fehler);
  if (fehler) throw std::system_error(fehler, datei.string());
  // The rename is an entry in the folder, so the folder is synced too to make it last through a
  // power loss.
  ordner_syncen(datei.parent_path());
}

}  // namespace fieldreel::jobs
