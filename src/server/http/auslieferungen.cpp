/*
 * Keeps a map from a file's resolved path to the connections now sending it, and cuts those
 * connections off on request. A delivery enters and leaves through merken() with the same key, and
 * auslieferungen_beenden() looks that key up from a path. The registry lock guards the map, while
 * each target has its own lock for its stream pointer and end flag.
 */
#include "server/http/auslieferungen.hpp"

#include <climits>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "server/http/socket_strom.hpp"

namespace fieldreel::http {

void Auslieferungsziel::socket_schliesst() {
  // abschneiden() holds this lock while it uses the stream, so this call returns only once a
  // running cut is done, and a later one finds a null pointer.
  std::lock_guard<std::mutex> sperre(lock_);
  strom_ = nullptr;
}

void Auslieferungsziel::abschneiden() {
  std::lock_guard<std::mutex> sperre(lock_);
  beendet_ = true;
  if (strom_ != nullptr) strom_->abschneiden();
}

bool Auslieferungsziel::ist_beendet() const {
  std::lock_guard<std::mutex> sperre(lock_);
  return beendet_;
}

std::string Auslieferungen::schluessel(const std::filesystem::path& datei) {
  std::error_code fehler;
  auto echt = std::filesystem::weakly_canonical(datei, fehler);
  if (fehler) echt = std::filesystem::absolute(datei).lexically_normal();
  return echt.string();
}

std::string Auslieferungen::schluessel_offen(int datei_fd, const std::filesystem::path& datei) {
  // readlink directly: std::filesystem::read_symlink looks the link up twice
  // (lstat for its size first), and this runs for every file answer.
  char echt[PATH_MAX];
  const std::string verweis = "/proc/self/fd/" + std::to_string(datei_fd);
  const ssize_t laenge = ::readlink(verweis.c_str(), echt, sizeof echt);
  // A result that fills the buffer may be truncated, and a descriptor without a path (a pipe, for
  // instance) gives a text that does not begin with a slash; both fall back to the path itself.
  if (laenge <= 0 || static_cast<std::size_t>(laenge) >= sizeof echt || echt[0] != '/') return schluessel(datei);
  std::string pfad(echt, static_cast<std::size_t>(laenge));
  // A file deleted meanwhile reads as "<path> (deleted)": no key of a live file.
  if (pfad.ends_with(" (deleted)")) return schluessel(datei);
  return pfad;
}

void Auslieferungen::merken(const std::string& schluessel, const std::shared_ptr<Auslieferungsziel>& ziel,
                            bool an) {
  std::lock_guard<std::mutex> sperre(lock_);
  if (an) {
    offen_[schluessel].insert(ziel);
    return;
  }
  auto it = offen_.find(schluessel);
  if (it == offen_.end()) return;
  it->second.erase(ziel);
  // Dropping the empty set keeps the map from growing with each file ever delivered.
  if (it->second.empty()) offen_.erase(it);
}

std::size_t Auslieferungen::auslieferungen_beenden(const std::filesystem::path& datei) {
  // The copied shared pointers keep the targets alive after the lock is released, even if their
  // deliveries unregister meanwhile.
  std::vector<std::shared_ptr<Auslieferungsziel>> ziele;
  {
    std::lock_guard<std::mutex> sperre(lock_);
    auto it = offen_.find(schluessel(datei));
    if (it != offen_.end()) ziele.assign(it->second.begin(), it->second.end());
  }
  for (const auto& ziel : ziele) ziel->abschneiden();
  return ziele.size();
}

std::size_t Auslieferungen::anzahl() const {
  std::lock_guard<std::mutex> sperre(lock_);
  std::size_t summe = 0;
  for (const auto& [_, ziele] : offen_) summe += ziele.size();
  return summe;
}

}  // namespace fieldreel::http
