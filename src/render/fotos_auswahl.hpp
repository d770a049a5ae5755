#pragma once
// The photos a request of the games form shows: the intro and outro photo and
// the photos between scenes, each with its picture file, the moment it was
// taken and the game it belongs to. Pure; thread-safe; never throws (an entry
// that cannot be read is simply left out or lacks that detail).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fieldreel::render {

inline constexpr std::size_t FOTO_MAX = 20;

struct FotoEintrag {
  std::string id;
  std::optional<std::filesystem::path> pfad;  // the picture in the photo cache
  std::optional<double> zeit_s;               // taken at, seconds since 1970
  std::optional<int> spiel;                   // index into the request's `spiele`
  friend bool operator==(const FotoEintrag&, const FotoEintrag&) = default;
};

struct FotoAuswahl {
  std::optional<FotoEintrag> vorspann;
  std::optional<FotoEintrag> abspann;
  std::vector<FotoEintrag> zwischen;  // in the request's order, each id once
};

// Whether the video is a personal one: it never shows photos between scenes.
enum class Persoenlich { nein, ja };

// From the request's `fotos` (art "rahmen" or "zwischen"; `pfade`, `zeiten`
// and `spiele` count only as objects) and `spiele` (to find a photo's game by
// its `spielId`; with one game every photo is its). Times are read by
// iso_epoch_s: one without zone is local time. Between-photos only for
// "zwischen" and not in a personal video, cut to FOTO_MAX minus one for each of
// intro and outro. nullopt when no photo remains.
std::optional<FotoAuswahl> fotos_auswahl(const nlohmann::json& anfrage, Persoenlich persoenlich);

}  // namespace fieldreel::render
