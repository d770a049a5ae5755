/*
 * Classifies files by the extension of their name alone; the file is never opened and need not
 * exist. Both functions lower-case the extension and compare it whole, dot included, so "Clip.MP4"
 * is looked up as ".mp4".
 */
#include "server/http/mime.hpp"

#include <array>
#include <utility>

#include "common/text.hpp"

namespace fieldreel::http {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 30> TYPEN = {{
    {".html", "text/html"},           {".htm", "text/html"},
    {".js", "text/javascript"},       {".mjs", "text/javascript"},
    {".css", "text/css"},             {".json", "application/json"},
    {".txt", "text/plain"},           {".xml", "text/xml"},
    {".svg", "image/svg+xml"},        {".png", "image/png"},
    {".jpg", "image/jpeg"},           {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},            {".webp", "image/webp"},
    {".ico", "image/vnd.microsoft.icon"}, {".mp4", "video/mp4"},
    {".m4v", "video/mp4"},            {".mov", "video/quicktime"},
    {".mkv", "video/x-matroska"},     {".webm", "video/webm"},
    {".avi", "video/x-msvideo"},      {".m4a", "audio/mp4"},
    {".mp3", "audio/mpeg"},           {".wav", "audio/wav"},
    {".ogg", "audio/ogg"},            {".woff", "font/woff"},
    {".woff2", "font/woff2"},         {".ttf", "font/ttf"},
    {".otf", "font/otf"},             {".pdf", "application/pdf"},
}};

}  // namespace

std::string_view mime_typ(const std::filesystem::path& datei) {
  const std::string endung = klein(datei.extension().string());
  for (const auto& [kandidat, typ] : TYPEN) {
    // The view points into the constant table, so it stays valid after the call.
    if (kandidat == endung) return typ;
  }
  // Names without an extension end here too, as does a bare ".html", which the standard library
  // treats as a stem with no extension.
  return "application/octet-stream";
}

// This list is separate from TYPEN: an extension added there does not become an app asset by
// itself.
bool ist_app_asset(const std::filesystem::path& datei) {
  const std::string endung = klein(datei.extension().string());
  return endung == ".html" || endung == ".js" || endung == ".css" || endung == ".mjs" || endung == ".json";
}

}  // namespace fieldreel::http
