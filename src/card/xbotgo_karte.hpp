#pragma once
// Reading the memory card of an XbotGo camera (or a copy of it in a folder):
// which matches and recordings it holds, the marks set with the remote control,
// and for every recording whether the video folder already holds a file of the
// same size.
//
// Card layout below the root: ".data/match/<id>.match" (one match each),
// eight-digit day folders "YYYYMMDD" with the recordings "VID_….mp4", and per
// recording "<day>/.data/<stem>.vdata" and "<day>/.data/<stem>.mark".
//
// The reader only reads: it never writes, creates or touches anything on the
// card, opens no file but the three companion kinds (karten_json.hpp), and
// never follows a symbolic link below the root, so nothing outside the card's
// folder is read or listed. Of the video folder only names and sizes are read.
// Thread-safe (no shared state).

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fieldreel::card {

// The card's content for the interface:
// {"wurzel": wurzel as given, "frei": free bytes on the video folder's drive or
//  null, "spiele": matches (newest start first), "einzeln": day groups of
//  recordings without a match (newest day first), "hinweise": texts naming
//  unreadable companion files ("match_unlesbar:<file>", "vdata_unlesbar:<stem>.vdata",
//  "mark_unlesbar:<stem>.mark")}.
// A match: {"id", "name", "heim", "gast", "stand", "beginn", "ende", "wappenHeim",
// "wappenGast", "dateien"}; a day group: {"tag": "YYYY-MM-DD", "dateien"}; a
// recording: {"pfad" (with "/"), "name", "groesse", "dauer", "beginn", "marken",
// "vorhanden", "schonDa"}.
// Unreadable companion files and folders that cannot be listed never fail the
// reading; videos_dir may be missing or empty (then "frei" is null and no
// "schonDa" is found). Throws only on failures of the reading as a whole
// (std::exception, for example std::bad_alloc).
nlohmann::json karte_lesen(const std::string& wurzel, const std::filesystem::path& videos_dir);

}  // namespace fieldreel::card
