#pragma once
// The names of the files in the video folder: which names are recordings, which
// are reduced upload copies of a recording, which are working files of a running
// job, and the canonical name that ties a recording and its copies together.
// Pure functions on names; nothing here touches the file system. Names are taken
// as bytes: a name that is not valid UTF-8 is handled without failing.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace fieldreel::library {

// The extensions of recordings, compared without letter case.
inline constexpr std::array<std::string_view, 5> VIDEO_EXTENSIONS = {".mp4", ".mov", ".mkv", ".avi", ".webm"};

// Whether the name ends, letter case ignored, in one of VIDEO_EXTENSIONS.
bool hat_video_endung(std::string_view name);

// Whether the name begins with DOWNSCALE_ARBEITS_PRAEFIX (common/dateinamen.hpp).
bool ist_arbeitsdatei(std::string_view name);

// A recording: a video extension and not a working file.
bool ist_aufnahme_name(std::string_view name);

// Whether the name ends, letter case ignored, in "_HD.mp4" or "_HD (" digits ").mp4".
bool ist_upload_fassung_name(std::string_view name);

// The name with an upload-version ending replaced by ".mp4"; every other name is
// its own canonical name. "Spiel_HD (2).mp4" and "Spiel.mp4" give "Spiel.mp4".
std::string canonical_video_name(std::string_view name);

// The canonical name without its extension ("Spiel" for "Spiel_HD.mp4").
std::string kanonischer_stamm(std::string_view name);

// The name without its extension: everything before the last "." that is not a
// leading dot ("Spiel.mp4" → "Spiel", ".mp4" → ".mp4", "a.b.mov" → "a.b").
std::string_view ohne_endung(std::string_view name);
// The extension that ohne_endung cuts off, with its dot; empty when none.
std::string_view endung(std::string_view name);

// The name without a trailing video extension; other names ("1. FC Köln") stay whole.
std::string_view ohne_video_endung(std::string_view name);

// The last path component of a name sent by the interface; both "/" and "\" separate.
std::string_view letzte_pfadkomponente(std::string_view text);

// The file a request names: the last path component of what was sent, or
// nullopt when that is empty, "." or "..", or holds a NUL (the file system would
// read the name only up to it, so that another file would answer).
std::optional<std::string> gesendeter_dateiname(std::string_view text);

}  // namespace fieldreel::library
