#include "common/datei.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fieldreel {

namespace fs = std::filesystem;

int datei_synchron_schreiben(const fs::path& pfad, std::string_view text) {
  const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const char* daten = text.data();
  std::size_t offen = text.size();
  while (offen > 0) {
    const ssize_t geschrieben = ::write(fd, daten, offen);
    if (geschrieben < 0 && errno == EINTR) continue;
    if (geschrieben <= 0) {
      const int fehler_nummer = geschrieben < 0 ? errno : EIO;
      ::close(fd);
      return fehler_nummer;
    }
    daten += geschrieben;
    offen -= static_cast<std::size_t>(geschrieben);
  }
  const int sync_fehler = ::fsync(fd) == 0 ? 0 : errno;
  const int schliess_fehler = ::close(fd) == 0 ? 0 : errno;
  return sync_fehler != 0 ? sync_fehler : schliess_fehler;
}

void ordner_syncen(const fs::path& ordner) {
  const int fd = ::open(ordner.empty() ? "." : ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace fieldreel
