#pragma once
// The desktop's trash (the freedesktop.org home trash) as the stand-in for the
// Windows recycle bin: a file goes there by one rename, so deleting can be
// undone in the file manager or with trash-cli, and nothing is ever copied. A
// file on another file system (a USB stick, a network folder) has no trash here:
// the caller asks before deleting it permanently.
//
// Chosen over GIO's g_file_trash, which moves a file on a volume mounted under
// /media into that volume's hidden .Trash-<uid> without asking (the stick's
// space is not freed) and refuses a tmpfs as a system mount.
//
// Thread-safe (no shared state; two moves of files of the same name reserve
// different names, the reservation is an O_EXCL create). Never throws apart
// from std::bad_alloc; failures come back as error codes.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace fieldreel::platform {

// The trash's Path= value: every byte but letters, digits, "-_.~" and "/" as %XX
// (upper-case hex), so that any file name survives the key=value file.
std::string papierkorb_pfad_kodiert(std::string_view absoluter_pfad);

// The name a file gets in the trash on the nummer-th try: the name itself for 1,
// else the stem followed by "." + nummer and the extension, as file managers do
// ("Spiel.mp4" → "Spiel.2.mp4", "Notiz" → "Notiz.2", ".profil" → ".profil.2").
std::string papierkorb_name(std::string_view name, int nummer);

// The content of a .trashinfo file for the absolute path, deleted at the local time given.
std::string papierkorb_info(std::string_view absoluter_pfad, std::chrono::system_clock::time_point geloescht);

// Whether the file lies on the same file system as the trash folder (its
// files/ and info/ are created with mode 0700 when missing). False when the
// file or the trash cannot be read or created. Never fails.
bool papierkorb_verfuegbar(const std::filesystem::path& datei, const std::filesystem::path& papierkorb);

// Moves the file (an absolute path, links resolved) into papierkorb/files under
// the first free name, its description written to papierkorb/info/<name>.trashinfo
// first (the reservation). Any failure removes that description again and
// leaves the file where it was. A file on another file system fails with
// std::errc::cross_device_link: it is never copied.
std::error_code in_papierkorb(const std::filesystem::path& datei, const std::filesystem::path& papierkorb);

}  // namespace fieldreel::platform
