#pragma once
// Writing files so that they survive a crash or power loss: content and folder
// entry reach the disk before the caller goes on.

#include <filesystem>
#include <string_view>

namespace fieldreel {

// Writes text as the whole content of pfad (created or truncated) and syncs it
// to disk. Returns 0, or the errno of the first failing step.
int datei_synchron_schreiben(const std::filesystem::path& pfad, std::string_view text);

// Syncs a folder, so that a rename inside it is on disk. Failures are ignored.
void ordner_syncen(const std::filesystem::path& ordner);

}  // namespace fieldreel
