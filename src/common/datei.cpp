#include "common/datei.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fieldreel {

namespace fs = std::filesystem;

int alles_schreiben(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t geschrieben = ::write(fd, text.data(), text.size());
    if (geschrieben < 0 && errno == EINTR) continue;
    if (geschrieben <= 0) return geschrieben < 0 ? errno : EIO;
    text.remove_prefix(static_cast<std::size_t>(geschrieben));
  }
  return 0;
}

int datei_synchron_schreiben(const fs::path& pfad, std::string_view text) {
  const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  if (const int fehler_nummer = alles_schreiben(fd, text); fehler_nummer != 0) {
    ::close(fd);
    return fehler_nummer;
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
