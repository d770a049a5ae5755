/*
 * Counts holds per file in a map keyed by device and inode. halten and halten_offen turn a path or
 * descriptor into that key and raise its count through halten_; the Belegung they return lowers it
 * again when it is destroyed or assigned over. wenn_frei looks at the counts and runs its step
 * under the same mutex, which is what keeps a hold from slipping in between.
 */
#include "platform/belegungen.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace fieldreel::platform {

namespace {

DateiKennung als_kennung(const struct stat& angaben) { return {angaben.st_dev, angaben.st_ino}; }

}  // namespace

std::optional<DateiKennung> kennung_von(const std::filesystem::path& pfad) {
  struct stat angaben {};
  if (::stat(pfad.c_str(), &angaben) != 0) return std::nullopt;
  return als_kennung(angaben);
}

std::optional<DateiKennung> kennung_offen(int fd) {
  struct stat angaben {};
  if (::fstat(fd, &angaben) != 0) return std::nullopt;
  return als_kennung(angaben);
}

Belegung::Belegung(Belegung&& andere) noexcept
    : register_(std::exchange(andere.register_, nullptr)), kennung_(andere.kennung_) {}

Belegung& Belegung::operator=(Belegung&& andere) noexcept {
  if (this != &andere) {
    // The hold owned so far must be given back first, or its count would stay raised for good.
    freigeben_();
    register_ = std::exchange(andere.register_, nullptr);
    kennung_ = andere.kennung_;
  }
  return *this;
}

Belegung::~Belegung() { freigeben_(); }

void Belegung::freigeben_() {
  // Clearing register_ before the call makes a repeated release, or one after a move, do nothing.
  if (register_ != nullptr) std::exchange(register_, nullptr)->freigeben_(kennung_);
}

Belegung Belegungen::halten(const std::filesystem::path& pfad) { return halten_(kennung_von(pfad)); }

Belegung Belegungen::halten_offen(int fd) { return halten_(kennung_offen(fd)); }

std::vector<Belegung> Belegungen::alle_halten(std::span<const std::filesystem::path> pfade) {
  std::vector<Belegung> belegungen;
  belegungen.reserve(pfade.size());
  for (const auto& pfad : pfade) belegungen.push_back(halten(pfad));
  return belegungen;
}

bool Belegungen::ist_belegt(const std::filesystem::path& pfad) const {
  const auto kennung = kennung_von(pfad);
  if (!kennung) return false;
  std::lock_guard<std::mutex> sperre(lock_);
  return gehalten_.contains(*kennung);
}

bool Belegungen::wenn_frei(std::span<const std::filesystem::path> dateien, const std::function<void()>& schritt) {
  std::vector<DateiKennung> kennungen;
  for (const auto& datei : dateien) {
    // A path that cannot be read, such as a rename target that does not exist yet, has no key and
    // does not block the step.
    if (auto kennung = kennung_von(datei)) kennungen.push_back(*kennung);
  }
  std::lock_guard<std::mutex> sperre(lock_);
  const auto gehalten = [&](const DateiKennung& kennung) { return gehalten_.contains(kennung); };
  if (std::any_of(kennungen.begin(), kennungen.end(), gehalten)) return false;
  schritt();
  return true;
}

Belegung Belegungen::halten_(std::optional<DateiKennung> kennung) {
  if (!kennung) return {};
  std::lock_guard<std::mutex> sperre(lock_);
  ++gehalten_[*kennung];
  return Belegung(*this, *kennung);
}

void Belegungen::freigeben_(const DateiKennung& kennung) {
  std::lock_guard<std::mutex> sperre(lock_);
  auto it = gehalten_.find(kennung);
  // With two holds the first release goes from 2 to 1 and keeps the entry, the second removes it.
  // An entry left at 0 would still count as held, because the checks only ask whether the key is
  // present.
  if (it != gehalten_.end() && --it->second == 0) gehalten_.erase(it);
}

}  // namespace fieldreel::platform
