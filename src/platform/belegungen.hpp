#pragma once
// Files in use: the Linux stand-in for the sharing violation of Windows. Linux
// never refuses to rename or unlink an open file, so a recording could be
// deleted or renamed while a render reads it section by section (each section a
// new ffmpeg run, so the next one would fail). Whoever reads a file for longer
// than one call takes a hold on it here; deleting and renaming ask first and
// refuse a held file.
//
// Files are keyed by device and inode, so a hold follows the file through links
// and renames. One registry per process: start-up owns it and passes it to the
// file delivery, the jobs and the library.
//
// Thread-safe: every member may be called from any thread. Never throws apart
// from std::bad_alloc and what the step given to wenn_frei throws.

#include <sys/types.h>

#include <compare>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace fieldreel::platform {

// A file as the file system knows it, whatever it is called.
struct DateiKennung {
  dev_t geraet = 0;
  ino_t inode = 0;
  auto operator<=>(const DateiKennung&) const = default;
};

// The file a path names, links followed; nullopt when it cannot be read.
std::optional<DateiKennung> kennung_von(const std::filesystem::path& pfad);
// The file open as fd; nullopt when fstat fails.
std::optional<DateiKennung> kennung_offen(int fd);

class Belegungen;

// A scoped hold on one file: the file counts as in use from its making until it
// is destroyed or moved from, however its owner ends. An empty hold (the file
// could not be read) holds nothing. Must not outlive its registry.
class Belegung {
 public:
  Belegung() = default;
  Belegung(Belegung&& andere) noexcept;
  Belegung& operator=(Belegung&& andere) noexcept;
  Belegung(const Belegung&) = delete;
  Belegung& operator=(const Belegung&) = delete;
  ~Belegung();

  bool haelt() const { return register_ != nullptr; }

 private:
  friend class Belegungen;
  Belegung(Belegungen& belegungen, DateiKennung kennung) : register_(&belegungen), kennung_(kennung) {}
  void freigeben_();

  Belegungen* register_ = nullptr;
  DateiKennung kennung_;
};

// The registry of holds of one process.
class Belegungen {
 public:
  Belegungen() = default;
  Belegungen(const Belegungen&) = delete;
  Belegungen& operator=(const Belegungen&) = delete;

  // A hold on the file at pfad (links followed); empty when it cannot be read.
  Belegung halten(const std::filesystem::path& pfad);
  // A hold on the file open as fd; empty when fstat fails.
  Belegung halten_offen(int fd);
  // One hold per path, in order (empty ones for files that cannot be read).
  std::vector<Belegung> alle_halten(std::span<const std::filesystem::path> pfade);

  // Whether anyone holds the file at pfad now. A file that cannot be read is not held.
  bool ist_belegt(const std::filesystem::path& pfad) const;

  // Runs schritt unless one of the files is held, and no hold can begin or end
  // while it runs (so a job cannot start reading a file between the check and
  // a rename). True when schritt ran. schritt must be short (a rename or an
  // unlink) and must not take or drop holds itself; an exception it throws
  // passes through with the lock released.
  bool wenn_frei(std::span<const std::filesystem::path> dateien, const std::function<void()>& schritt);

 private:
  friend class Belegung;
  Belegung halten_(std::optional<DateiKennung> kennung);
  void freigeben_(const DateiKennung& kennung);

  mutable std::mutex lock_;                       // guards gehalten_
  std::map<DateiKennung, std::size_t> gehalten_;  // holds per file, never 0
};

}  // namespace fieldreel::platform
