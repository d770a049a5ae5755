#include "platform/papierkorb.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/text.hpp"
#include "common/zeit.hpp"

namespace fieldreel::platform {

namespace fs = std::filesystem;

namespace {

// More tries than any trash holds copies of one name; only ends a loop that a
// broken file system would otherwise make endless.
constexpr int HOECHSTE_NUMMER = 100000;

std::error_code letzter_fehler() { return {errno, std::generic_category()}; }

// The folder with mode 0700 when it is missing (the trash holds the user's
// deleted files, nobody else's business); an existing one is left as it is.
std::error_code privat_anlegen(const fs::path& ordner) {
  if (::mkdir(ordner.c_str(), 0700) == 0 || errno == EEXIST) return {};
  return letzter_fehler();
}

std::error_code papierkorb_anlegen(const fs::path& papierkorb) {
  std::error_code fehler;
  fs::create_directories(papierkorb.parent_path(), fehler);
  if (fehler) return fehler;
  for (const fs::path& ordner : {papierkorb, papierkorb / "files", papierkorb / "info"}) {
    if (auto anlegen_fehler = privat_anlegen(ordner)) return anlegen_fehler;
  }
  return {};
}

std::error_code alles_schreiben(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t geschrieben = ::write(fd, text.data(), text.size());
    if (geschrieben < 0) {
      if (errno == EINTR) continue;
      return letzter_fehler();
    }
    text.remove_prefix(static_cast<std::size_t>(geschrieben));
  }
  return {};
}

// Writes the description as info_pfad, which must not exist yet.
// std::errc::file_exists when another file of that name is in the trash.
std::error_code info_reservieren(const fs::path& info_pfad, std::string_view inhalt) {
  const int fd = ::open(info_pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return letzter_fehler();
  std::error_code fehler = alles_schreiben(fd, inhalt);
  if (::close(fd) != 0 && !fehler) fehler = letzter_fehler();
  if (fehler) ::unlink(info_pfad.c_str());
  return fehler;
}

}  // namespace

std::string papierkorb_pfad_kodiert(std::string_view absoluter_pfad) {
  return prozent_kodiert(absoluter_pfad, Schraegstrich::bleibt);
}

std::string papierkorb_name(std::string_view name, int nummer) {
  if (nummer <= 1) return std::string(name);
  const std::size_t punkt = name.rfind('.');
  const bool hat_endung = punkt != std::string_view::npos && punkt > 0;
  const std::string_view stamm = hat_endung ? name.substr(0, punkt) : name;
  const std::string_view endung = hat_endung ? name.substr(punkt) : std::string_view{};
  return std::string(stamm) + "." + std::to_string(nummer) + std::string(endung);
}

std::string papierkorb_info(std::string_view absoluter_pfad, std::chrono::system_clock::time_point geloescht) {
  return "[Trash Info]\nPath=" + papierkorb_pfad_kodiert(absoluter_pfad) +
         "\nDeletionDate=" + iso_ortszeit(std::chrono::floor<std::chrono::seconds>(geloescht)) + "\n";
}

bool papierkorb_verfuegbar(const fs::path& datei, const fs::path& papierkorb) {
  if (papierkorb_anlegen(papierkorb)) return false;
  struct stat von_datei {};
  struct stat von_papierkorb {};
  if (::stat(datei.c_str(), &von_datei) != 0 || ::stat((papierkorb / "files").c_str(), &von_papierkorb) != 0)
    return false;
  return von_datei.st_dev == von_papierkorb.st_dev;
}

std::error_code in_papierkorb(const fs::path& datei, const fs::path& papierkorb) {
  if (auto fehler = papierkorb_anlegen(papierkorb)) return fehler;
  const std::string info = papierkorb_info(datei.string(), std::chrono::system_clock::now());
  const std::string name = datei.filename().string();
  for (int nummer = 1; nummer <= HOECHSTE_NUMMER; ++nummer) {
    const std::string kandidat = papierkorb_name(name, nummer);
    const fs::path info_pfad = papierkorb / "info" / (kandidat + ".trashinfo");
    if (auto fehler = info_reservieren(info_pfad, info)) {
      if (fehler == std::errc::file_exists) continue;
      return fehler;
    }
    const fs::path ziel = papierkorb / "files" / kandidat;
    if (::renameat2(AT_FDCWD, datei.c_str(), AT_FDCWD, ziel.c_str(), RENAME_NOREPLACE) == 0) return {};
    const std::error_code fehler = letzter_fehler();
    ::unlink(info_pfad.c_str());
    // A file without description under that name (left by another program): take the next name.
    if (fehler != std::errc::file_exists) return fehler;
  }
  return std::make_error_code(std::errc::file_exists);
}

}  // namespace fieldreel::platform
