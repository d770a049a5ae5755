#pragma once
// One upload-version order as fassungen.json and GET /api/fassungen show it,
// the rules for what comes from outside (the follow-up "nachher", a loaded
// entry), and reading and writing the file. Pure apart from the two file
// functions; thread-safe (no shared state).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fieldreel::jobs {

inline constexpr int FASSUNGEN_VERSION = 1;
inline constexpr int FASSUNG_AUFBEWAHRUNG_TAGE = 7;
// At most this many characters of a team name are kept.
inline constexpr std::size_t TEAM_NAME_HOECHSTENS = 200;

inline constexpr const char* STATUS_WARTET = "wartet";
inline constexpr const char* STATUS_LAEUFT = "laeuft";
inline constexpr const char* STATUS_FERTIG = "fertig";
inline constexpr const char* STATUS_FEHLER = "fehler";

// An order. datei and ergebnis are "Videos/" + a plain file name, never more.
struct FassungAuftrag {
  std::string id;
  std::string datei;
  std::string profil;
  std::string status = STATUS_WARTET;
  double fortschritt = 0;
  std::optional<std::string> ergebnis;
  std::optional<bool> umgepackt;
  nlohmann::json nachher;  // null or a checked follow-up (nachher_pruefen)
  std::optional<std::string> hinweis_code, fehler_code, fehler;
  std::string erstellt;
  std::optional<std::string> fertig_am;

  bool ist_offen() const { return status == STATUS_WARTET || status == STATUS_LAEUFT; }
  // The plain file name of the source (datei without "Videos/").
  std::string dateiname() const;
};

// The order as JSON (fortschritt with one decimal).
nlohmann::json als_json(const FassungAuftrag& auftrag);

// "Videos/" + the last path component of text; nullopt when that component is
// no usable name (empty, "." or "..", a NUL). "Videos/../../x" gives "Videos/x".
std::optional<std::string> videos_adresse(std::string_view text);

// A follow-up from outside reduced to its known fields: "art" "hochladen",
// "teamId" a UUID, "teamName" the first 200 characters of a text or null,
// "freigeben" true only when given as true, "kontoId" only when a UUID. Null
// stays null (none); nullopt when the value breaks a rule. Login data or any
// other field is dropped.
std::optional<nlohmann::json> nachher_pruefen(const nlohmann::json& wert);

// Local time to the second without zone ("2026-12-21T07:03:00").
std::string fassung_zeit(std::chrono::system_clock::time_point zeitpunkt);
// That form read back; nullopt when it cannot be read.
std::optional<std::chrono::system_clock::time_point> fassung_zeit_lesen(std::string_view text);

// One entry of a loaded file normalised; nullopt when it is dropped (no object,
// an empty or missing id, datei not beginning with "Videos/", an unknown
// profile or status). Wrongly typed optional fields become null, a missing
// "erstellt" becomes jetzt, fortschritt that is no number (a boolean neither) 0.
std::optional<FassungAuftrag> auftrag_normalisieren(const nlohmann::json& eintrag,
                                                    std::chrono::system_clock::time_point jetzt);

// What reading fassungen.json found.
struct FassungenInhalt {
  bool datei_da = false;  // the file existed
  std::vector<FassungAuftrag> auftraege;  // normalised, in file order; empty for an unreadable file
};
// Reads the file (at most a few MiB); a missing, unreadable or foreign file has no orders.
FassungenInhalt fassungen_lesen(const std::filesystem::path& datei, std::chrono::system_clock::time_point jetzt);
// Writes {"version": 1, "auftraege": [...]} to datei + ".tmp" (synced) and
// renames it over datei. Throws std::system_error when a step fails.
void fassungen_schreiben(const std::filesystem::path& datei, const std::vector<FassungAuftrag>& auftraege);

}  // namespace fieldreel::jobs
