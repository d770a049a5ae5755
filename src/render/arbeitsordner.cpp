/*
 * Makes uniquely named working folders, tracks those in use, and clears leftovers of ended
 * processes. A render asks its RenderArbeitsordner for folders; that object registers them with
 * the shared Arbeitsordner, if there is one, and frees them in its destructor. The process id
 * written into each name is what raeume_alte_arbeitsordner later reads back through besitzer.
 */
#include "render/arbeitsordner.hpp"

#include <unistd.h>

#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "common/text.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

namespace {

void entfernen(const fs::path& ordner) {
  std::error_code ignoriert;
  fs::remove_all(ordner, ignoriert);
}

fs::path ordner_machen(const fs::path& cache_ordner) {
  static constexpr std::string_view ZEICHEN = "abcdefghijklmnopqrstuvwxyz0123456789";
  // One generator per thread, because renders without a register get here without holding a lock.
  thread_local std::mt19937_64 zufall{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> wahl(0, ZEICHEN.size() - 1);
  std::error_code fehler;
  // An error is not checked here; if the cache folder is missing, creating the folder below fails
  // and reports it.
  fs::create_directories(cache_ordner, fehler);
  // The process id in the name lets the start-up clean-up tell whose it is.
  const std::string stamm = std::string(ARBEITSORDNER_PRAEFIX) + std::to_string(::getpid()) + "_";
  for (int versuch = 0; versuch < 100; ++versuch) {
    std::string name = stamm;
    for (int i = 0; i < 12; ++i) name += ZEICHEN[wahl(zufall)];
    const fs::path ordner = cache_ordner / name;
    // False without an error means the name is already taken, so another one is tried; a real
    // error ends the attempts.
    if (fs::create_directory(ordner, fehler)) return ordner;
    if (fehler) break;
  }
  throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Arbeitsordner nicht angelegt");
}

// The process id of a working folder's name; 0 when the name is none.
pid_t besitzer(const std::string& name) {
  // "highlight_4711_ab" gives 4711, while "highlight_4711" gives 0 for lack of the second
  // underscore. The upper limit keeps the number within a signed 32-bit process id.
  std::string_view rest = name;
  if (rest.starts_with(ARBEITSORDNER_PRAEFIX))
    rest.remove_prefix(ARBEITSORDNER_PRAEFIX.size());
  else if (rest.starts_with(ABSPANN_ORDNER_PRAEFIX))
    rest.remove_prefix(ABSPANN_ORDNER_PRAEFIX.size());
  else
    return 0;
  const auto trenner = rest.find('_');
  if (trenner == std::string_view::npos) return 0;
  const auto pid = lies_u64(rest.substr(0, trenner));
  return pid && *pid > 0 && *pid <= 0x7fffffff ? static_cast<pid_t>(*pid) : 0;
}

}  // namespace

fs::path Arbeitsordner::anlegen(const fs::path& cache_ordner) {
  // Held across making and registering, so schliessen() cannot run in between and miss the new
  // folder.
  std::lock_guard sperre(lock_);
  if (ist_geschlossen_) throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Programm wird beendet");
  fs::path ordner = ordner_machen(cache_ordner);
  in_gebrauch_.insert(ordner);
  return ordner;
}

void Arbeitsordner::freigeben(const fs::path& ordner) {
  std::lock_guard sperre(lock_);
  in_gebrauch_.erase(ordner);
  // Removes again what the render may have written after schliessen() had emptied the folder.
  if (ist_geschlossen_) entfernen(ordner);
}

void Arbeitsordner::schliessen() {
  std::lock_guard sperre(lock_);
  ist_geschlossen_ = true;
  for (const fs::path& ordner : in_gebrauch_) entfernen(ordner);
}

RenderArbeitsordner::RenderArbeitsordner(Arbeitsordner* ordner, fs::path cache_ordner)
    : register_(ordner), cache_ordner_(std::move(cache_ordner)) {}

RenderArbeitsordner::~RenderArbeitsordner() {
  if (register_ == nullptr) return;
  for (const fs::path& ordner : gemacht_) register_->freigeben(ordner);
}

fs::path RenderArbeitsordner::neu() {
  gemacht_.push_back(register_ != nullptr ? register_->anlegen(cache_ordner_) : ordner_machen(cache_ordner_));
  return gemacht_.back();
}

void RenderArbeitsordner::verwerfen() {
  // The list is kept, so the destructor still takes the folders out of the register.
  for (const fs::path& ordner : gemacht_) entfernen(ordner);
}

std::size_t raeume_alte_arbeitsordner(const fs::path& cache_ordner, double max_alter_s, fs::file_time_type jetzt) {
  const auto grenze =
      std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(max_alter_s));
  std::size_t entfernt = 0;
  std::error_code fehler;
  fs::directory_iterator eintraege(cache_ordner, fehler);
  if (fehler) return 0;
  // The error code above covers only opening the folder; stepping to the next entry in the loop
  // can still throw.
  try {
    for (const fs::directory_entry& eintrag : eintraege) {
      std::error_code einzeln;
      // is_directory follows links, so a link to a folder has to be excluded separately.
      if (!eintrag.is_directory(einzeln) || eintrag.is_symlink(einzeln)) continue;
      const pid_t pid = besitzer(eintrag.path().filename().string());
      // If another running process now has the old number, the folder stays until a later
      // clean-up.
      if (pid == 0 || pid == ::getpid() || platform::prozess_lebt(pid)) continue;
      const fs::file_time_type geaendert = eintrag.last_write_time(einzeln);
      // A folder exactly at the limit stays, as does one with a time in the future, whose age is
      // negative.
      if (einzeln || jetzt - geaendert <= grenze) continue;
      if (fs::remove_all(eintrag.path(), einzeln) > 0 && !einzeln) ++entfernt;
    }
  } catch (const fs::filesystem_error&) {
    // The listing broke off; what was removed so far stays counted.
  }
  return entfernt;
}

}  // namespace fieldreel::render
