#pragma once
// Showing a file in the desktop's file manager.

#include <chrono>
#include <filesystem>
#include <string>

namespace fieldreel::shell {

// How long a file manager may take to answer ShowItems.
inline constexpr std::chrono::milliseconds DATEIMANAGER_LIMIT{5'000};

// The last path component of a name the page sends ("Highlights/../../x.mp4"
// gives "x.mp4"; both "/" and "\" separate); empty when nothing usable is left
// ("", ".", "..", a name ending in a separator).
std::string letzter_bestandteil(const std::string& name);

// Asks the file manager on the session bus to show `datei` selected
// (org.freedesktop.FileManager1.ShowItems with its file:// URI). When none
// answers within DATEIMANAGER_LIMIT, or the call fails, opens `ordner` with
// xdg-open instead. The work runs on its own thread: the call returns at once.
// Never throws; outcomes go to the log.
void im_dateimanager_zeigen(const std::filesystem::path& datei, const std::filesystem::path& ordner);

}  // namespace fieldreel::shell
