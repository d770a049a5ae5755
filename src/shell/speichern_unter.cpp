#include "shell/speichern_unter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/datei.hpp"
#include "common/protokoll.hpp"
#include "shell/dateimanager.hpp"

namespace fieldreel::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* EXPORT_PRAEFIX = "Highlights/Export/";
constexpr std::size_t BLOCK_BYTES = 1 << 20;

bool ist_export(const std::string& name) { return name.starts_with(EXPORT_PRAEFIX); }

// The German sentence for a failed write to the chosen place; the system's
// own text goes to the log only, as it is English.
[[noreturn]] void schreibfehler(int fehlernummer, const fs::path& ziel) {
  protokoll("Speichern unter fehlgeschlagen (" + ziel.string() + "): " + std::strerror(fehlernummer));
  switch (fehlernummer) {
    case ENOSPC:
    case EDQUOT: throw KopieFehler("Am gewählten Ort ist nicht genug Platz für die Kopie.");
    case EACCES:
    case EPERM:
    case EROFS: throw KopieFehler("Am gewählten Ort darf nicht gespeichert werden. Bitte einen anderen Ort wählen.");
    case ENOENT:
    case ENOTDIR: throw KopieFehler("Den gewählten Ordner gibt es nicht mehr. Bitte einen anderen Ort wählen.");
    default: throw KopieFehler("Die Kopie konnte nicht geschrieben werden. Bitte einen anderen Ort wählen.");
  }
}

// The source opened without following a link: a regular file or KopieFehler.
int quelle_oeffnen(const fs::path& quelle, struct stat& info) {
  const int fd = ::open(quelle.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) throw KopieFehler("Das Highlight-Video wurde nicht gefunden.");
    if (errno != ELOOP) protokoll("Speichern unter: Quelle nicht lesbar (" + quelle.string() + "): " + std::strerror(errno));
    throw KopieFehler(errno == ELOOP ? "Das Highlight-Video ist keine gewöhnliche Datei."
                                     : "Das Highlight-Video lässt sich nicht lesen.");
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw KopieFehler("Das Highlight-Video ist keine gewöhnliche Datei.");
  }
  return fd;
}

// Refuses a target that is a folder or the source itself.
void ziel_pruefen(const fs::path& ziel, const struct stat& quelle_info) {
  struct stat info{};
  if (::stat(ziel.c_str(), &info) != 0) return;
  if (info.st_dev == quelle_info.st_dev && info.st_ino == quelle_info.st_ino) {
    throw KopieFehler("Die Kopie kann das Original nicht ersetzen. Bitte einen anderen Ort oder Namen wählen.");
  }
  if (S_ISDIR(info.st_mode)) throw KopieFehler("Dort liegt ein Ordner. Bitte einen Dateinamen wählen.");
}

// Every byte of `von` into `nach`; 0 or the errno of the failing step.
int bytes_kopieren(int von, int nach) {
  std::vector<char> block(BLOCK_BYTES);
  for (;;) {
    const ssize_t gelesen = ::read(von, block.data(), block.size());
    if (gelesen < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (gelesen == 0) return 0;
    if (const int fehler = alles_schreiben(nach, std::string_view(block.data(), static_cast<std::size_t>(gelesen)))) {
      return fehler;
    }
  }
}

}  // namespace

std::string highlight_adresse(const std::string& name) {
  const std::string letzter = letzter_bestandteil(name);
  if (letzter.empty()) return "";
  return (ist_export(name) ? std::string(EXPORT_PRAEFIX) : std::string("Highlights/")) + letzter;
}

fs::path highlight_pfad(const fs::path& highlights_ordner, const std::string& name) {
  const std::string letzter = letzter_bestandteil(name);
  if (letzter.empty()) return {};
  return ist_export(name) ? highlights_ordner / "Export" / letzter : highlights_ordner / letzter;
}

void highlight_pruefen(const fs::path& quelle) {
  struct stat info{};
  const int fd = quelle_oeffnen(quelle, info);
  ::close(fd);
}

void highlight_kopieren(const fs::path& quelle, const fs::path& ziel) {
  struct stat quelle_info{};
  Deskriptor von(quelle_oeffnen(quelle, quelle_info));
  if (ziel.filename().empty()) throw KopieFehler("Bitte einen Dateinamen wählen.");
  ziel_pruefen(ziel, quelle_info);

  std::string vorlage = (ziel.parent_path() / ("." + ziel.filename().string() + ".teil-XXXXXX")).string();
  const int fd = ::mkostemp(vorlage.data(), O_CLOEXEC);
  if (fd < 0) schreibfehler(errno, ziel);
  const fs::path teil = vorlage;
  Deskriptor nach(fd);
  int fehler = bytes_kopieren(von.fd(), nach.fd());
  // mkostemp makes the file private; a copy is meant to be shared.
  if (fehler == 0 && ::fchmod(nach.fd(), 0644) != 0) fehler = errno;
  if (fehler == 0 && ::fsync(nach.fd()) != 0) fehler = errno;
  if (const int beim_schliessen = nach.schliessen(); fehler == 0) fehler = beim_schliessen;
  if (fehler == 0) {
    try {
      // Checked again right before the rename: the coach may have chosen the
      // source's own folder and name, or something may have appeared there.
      ziel_pruefen(ziel, quelle_info);
    } catch (const KopieFehler&) {
      ::unlink(teil.c_str());
      throw;
    }
    if (::rename(teil.c_str(), ziel.c_str()) != 0) fehler = errno;
  }
  if (fehler != 0) {
    ::unlink(teil.c_str());
    schreibfehler(fehler, ziel);
  }
  ordner_syncen(ziel.parent_path());
  protokoll("Highlight kopiert: " + quelle.string() + " -> " + ziel.string());
}

}  // namespace fieldreel::shell
