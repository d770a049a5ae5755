#pragma once
// The render working folders "highlight_<pid>_<letters>" in the program's cache
// folder, and the start-up clean-up of those and of the exports' card folders
// "abspann_<pid>_<letters>" (made by export_abspann, kept alike on failure). A
// render makes one (or two, when it falls back) and removes it on success; a
// failed render keeps it on purpose, for diagnosis, while a cancelled one
// removes it (the coach asked for nothing). The orderly end
// removes the folders of renders still running, and the start-up clean-up those
// that ended processes left (a kill) once they are older than a day.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "render/render_konstanten.hpp"

namespace fieldreel::render {

// The working folders of the renders running in this process. Start-up owns
// one and passes it down. Thread-safe.
class Arbeitsordner {
 public:
  // A new empty folder in cache_ordner (created when missing), registered as in
  // use. Throws ffmpeg::RenderFehler render_fehler when none can be made, and
  // after schliessen().
  std::filesystem::path anlegen(const std::filesystem::path& cache_ordner);
  // The render of the folder has ended; the folder stays as the render left it,
  // unless the program is ending (then it is removed).
  void freigeben(const std::filesystem::path& ordner);
  // For the orderly end: no folder is made any more, the folders in use are
  // removed, and a render that ends from now on has its folder removed too.
  // Called before and after the children are ended, so that a render which
  // notices the end of its ffmpeg in between leaves nothing. Idempotent.
  void schliessen();

 private:
  std::mutex lock_;  // guards in_gebrauch_ and ist_geschlossen_
  std::set<std::filesystem::path> in_gebrauch_;
  bool ist_geschlossen_ = false;
};

// The folders one render makes: each is freed when the object goes, on every
// way out of the render. Not thread-safe; one per render.
class RenderArbeitsordner {
 public:
  // ordner may be null: the folders are then made without registration.
  RenderArbeitsordner(Arbeitsordner* ordner, std::filesystem::path cache_ordner);
  ~RenderArbeitsordner();
  RenderArbeitsordner(const RenderArbeitsordner&) = delete;
  RenderArbeitsordner& operator=(const RenderArbeitsordner&) = delete;

  std::filesystem::path neu();
  // Removes every folder made so far, for a cancelled render: nothing of it is
  // worth keeping. Never throws; a folder that cannot be removed stays.
  void verwerfen();

 private:
  Arbeitsordner* register_;
  std::filesystem::path cache_ordner_;
  std::vector<std::filesystem::path> gemacht_;
};

// Removes, in cache_ordner, the working folders of both kinds whose process has
// ended and which are older than max_alter_s; folders of running processes (another
// copy of the program) and younger ones stay. Gives how many were removed.
// Never throws; a folder that cannot be examined or removed is skipped.
std::size_t raeume_alte_arbeitsordner(const std::filesystem::path& cache_ordner,
                                      double max_alter_s = ARBEITSORDNER_MAX_ALTER_S,
                                      std::filesystem::file_time_type jetzt = std::filesystem::file_time_type::clock::now());

}  // namespace fieldreel::render
