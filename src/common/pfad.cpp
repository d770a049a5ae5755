#include "common/pfad.hpp"

#include <optional>

namespace fieldreel {

namespace fs = std::filesystem;

namespace {

// The position in pfad just after the components of ordner, or nullopt when
// ordner is not a leading part of pfad. Empty components of ordner (a trailing
// separator) are skipped.
std::optional<fs::path::iterator> nach_ordner(const fs::path& pfad, const fs::path& ordner) {
  auto p = pfad.begin();
  for (const fs::path& teil : ordner) {
    if (teil.empty()) continue;
    if (p == pfad.end() || *p != teil) return std::nullopt;
    ++p;
  }
  return p;
}

}  // namespace

fs::path normal_absolut(const fs::path& pfad) {
  fs::path ergebnis = fs::absolute(pfad).lexically_normal();
  if (!ergebnis.has_filename() && ergebnis.has_parent_path() && ergebnis != ergebnis.root_path()) {
    ergebnis = ergebnis.parent_path();
  }
  return ergebnis;
}

bool liegt_in(const fs::path& pfad, const fs::path& ordner) {
  return nach_ordner(normal_absolut(pfad), normal_absolut(ordner)).has_value();
}

bool liegt_unter(const fs::path& pfad, const fs::path& ordner) {
  const auto danach = nach_ordner(pfad, ordner);
  return danach && *danach != pfad.end();
}

}  // namespace fieldreel
