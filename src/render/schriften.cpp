/*
 * Finds fonts and copies them into a job's folder under fixed names. The look-up is a function
 * held in SchriftQuelle, so the steps here do not depend on where system fonts come from. A name
 * is returned only once its copy has succeeded, which lets the caller use it without checking the
 * file.
 */
#include "render/schriften.hpp"

#include <system_error>

#include "platform/schriften.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

SchriftQuelle SchriftQuelle::system(fs::path programm_ordner) {
  return SchriftQuelle{std::move(programm_ordner), [](const SystemSchrift& schrift) {
                         return platform::systemschrift_finden(schrift.muster, schrift.familie);
                       }};
}

namespace {

bool kopieren(const fs::path& quelle, const fs::path& ziel) {
  std::error_code fehler;
  if (!fs::is_regular_file(quelle, fehler)) return false;
  // Overwriting lets a folder be prepared again without failing on a copy already there.
  fs::copy_file(quelle, ziel, fs::copy_options::overwrite_existing, fehler);
  return !fehler;
}

std::optional<std::string> system_kopieren(const SchriftQuelle& quelle, const SystemSchrift& schrift,
                                           const fs::path& ordner, const char* name) {
  // An empty std::function would throw when called, so a source without a look-up counts as
  // finding nothing.
  if (!quelle.suchen) return std::nullopt;
  const std::optional<fs::path> datei = quelle.suchen(schrift);
  if (!datei || !kopieren(*datei, ordner / name)) return std::nullopt;
  return std::string(name);
}

}  // namespace

TitelSchriften titel_schriften_bereitlegen(const fs::path& ordner, const SchriftQuelle& quelle) {
  return TitelSchriften{system_kopieren(quelle, TITEL_SCHRIFT, ordner, "titel.ttf"),
                        system_kopieren(quelle, ZEILEN_SCHRIFT, ordner, "zeile.ttf")};
}

std::optional<std::string> uhr_schrift_bereitlegen(const fs::path& ordner, const SchriftQuelle& quelle) {
  if (!quelle.programm_ordner.empty() &&
      kopieren(quelle.programm_ordner / fs::path(std::string(UHR_SCHRIFT_EIGEN)), ordner / "uhr.ttf")) {
    return std::string("uhr.ttf");
  }
  // Each fall-back is written to the same target name, so the caller cannot tell which font was
  // used; the first that can be copied ends the search.
  for (const SystemSchrift& schrift : UHR_SCHRIFTEN) {
    if (auto name = system_kopieren(quelle, schrift, ordner, "uhr.ttf")) return name;
  }
  return std::nullopt;
}

std::optional<fs::path> standard_schrift_finden(const SchriftQuelle& quelle) {
  if (!quelle.suchen) return std::nullopt;
  return quelle.suchen(FFMPEG_STANDARD_SCHRIFT);
}

}  // namespace fieldreel::render
