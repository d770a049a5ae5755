#pragma once
// File delivery for GET and HEAD: the stamped interface pages, folders (redirect,
// index page or listing), and files with byte ranges, streamed with sendfile() in
// 256 KiB blocks (memory stays flat whatever the file's size). No conditional
// requests: If-Modified-Since, If-Range and entity tags are ignored.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "common/orte.hpp"
#include "server/http/anfrage.hpp"

namespace fieldreel::http {

inline constexpr std::size_t BEREICH_BLOCK_BYTES = 262144;

enum class NurKopf { ja, nein };

// send_head + copyfile: answers the request from the file system. A file that
// cannot be opened, an invalid path and anything that is not a regular file give
// 404 "File not found". While the body is copied the connection is registered
// as a delivery of the file (Auslieferungen); a disconnect or a cut from outside
// ends the copy quietly. Other socket failures are thrown.
void datei_ausliefern(Anfrage& anfrage, const Orte& orte, NurKopf nur_kopf);

// A whole file as the answer of a route: the given status, Content-Type typ,
// Content-Length from the file and the extra headers; streamed and registered as
// a delivery like every file body. A file that cannot be opened or is not a
// regular file gives 404 "File not found".
void datei_antwort(Anfrage& anfrage, const std::filesystem::path& pfad, int status, std::string_view typ,
                   const Kopfliste& kopfzeilen);

// _oberflaeche_seite: when pfad is the program folder itself or index.html /
// player.html directly in it, answers with the version-stamped page and returns
// true. Returns false (normal delivery goes on) for any other path, and when the
// page cannot be read or is not valid UTF-8.
bool oberflaeche_seite(Anfrage& anfrage, const std::filesystem::path& pfad, const Orte& orte, NurKopf nur_kopf);

}  // namespace fieldreel::http
