#pragma once
// Renames of several files that survive a kill: before the first step the plan
// (pairs of old and new names) is written as a note beside the files, and it is
// removed after the last step. A note still lying in a folder at the next start
// belongs to a rename that was cut off, and the start-up undoes its done steps.
//
// The names alone cannot tell the halves of a cut-off rename apart: neither the
// old nor the new name can be derived from the other side ("Neu.mp4" beside
// "Spiel_HD.mp4", or "Neu.mp4" beside "Clip.mp4.musik.json"), and many
// recordings have no upload version and many highlight videos no companion.
// Hence the note. Undoing rather than completing leaves the state the request
// had before it, which is also what the upload-version queue still knows (it
// is told only after a rename succeeded).
//
// The note is written to a part file, synced, and renamed onto its name, so a
// note is either whole or absent; a part file left by a kill is removed at start.
// Thread-safe: each rename writes a note of its own name (process id and a
// counter). Never throws.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/orte.hpp"
#include "library/umbenennen.hpp"

namespace fieldreel::library {

// Notes are named VERMERK_PRAEFIX + "<pid>-<n>" + VERMERK_ENDUNG; part files add ".teil".
inline constexpr std::string_view VERMERK_PRAEFIX = ".fieldreel-umbenennen-";
inline constexpr std::string_view VERMERK_ENDUNG = ".json";
// Larger notes are not read: a plan is a few names of at most 255 bytes each.
inline constexpr std::uintmax_t VERMERK_MAX_BYTES = 1024 * 1024;

// Whether the name is a note or a note's part file.
bool ist_umbenennungs_vermerk(std::string_view name);

// Carries out the plan in the folder: writes the note, renames each pair with
// umbenenner in order, and removes the note. When a step fails, the done steps
// are renamed back in reverse order (a failure on the way back is logged with
// bereich, "Videos" or "Highlights") and that step's error is returned. When the
// note cannot be written, nothing is renamed and its error is returned.
std::error_code plan_ausfuehren(const std::filesystem::path& ordner, const Umbenennungen& plan,
                                const Umbenenner& umbenenner, std::string_view bereich);

// The start-up step: in the video and highlights folders, undoes the done steps
// of every note (a pair is done when its new name exists and its old one does
// not), then removes the note; part files and notes that cannot be read are
// removed (a note that cannot be read was never whole: nothing was renamed under
// it). Names in a note that are not plain names of the folder are ignored.
// Failures are logged. Returns how many notes were found.
std::size_t unterbrochene_umbenennungen_zuruecknehmen(const Orte& orte);

}  // namespace fieldreel::library
