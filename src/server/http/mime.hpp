#pragma once
// Content types by file extension, and which files are app assets (never cached).

#include <filesystem>
#include <string_view>

namespace fieldreel::http {

// The content type for the file name's extension (compared in lower case);
// "application/octet-stream" for unknown ones.
std::string_view mime_typ(const std::filesystem::path& datei);

// True when the name ends, in any letter case, in .html, .js, .css, .mjs or .json.
bool ist_app_asset(const std::filesystem::path& datei);

}  // namespace fieldreel::http
