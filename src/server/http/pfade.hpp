#pragma once
// Mapping of request paths to files: the first path segment chooses the root
// (Videos, Highlights, EigeneMusik, otherwise the program folder), the rest must
// stay inside it. Comparisons are case-sensitive, as the file system is.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/orte.hpp"
#include "common/text.hpp"

namespace fieldreel::http {

namespace fs = std::filesystem;

// The request target's path part (query and fragment dropped), percent-decoded
// bytewise; invalid escapes stay as written.
std::string pfad_teil(std::string_view ziel);

// prozent_kodiert, prozent_dekodiert, Schraegstrich and Plus: common/text.hpp.

// The address of the folder a request path names, in its form with a trailing
// slash (the folder redirect): "/" + the path's segments after percent-decoding
// and collapsing (as translate_path reads them), each percent-encoded again, +
// "/", then "?" + abfrage when the query is not empty. Built from the normalised path only, so the address
// always starts with a single "/" followed by a segment that holds no "/" or "\":
// never a scheme-relative "//host" a browser would follow to another host.
std::string ordner_adresse(std::string_view pfad, std::string_view abfrage);

// The file or folder a request target names, or nullopt for an invalid path (the
// request then ends with 404). Looks up (and may create) the video and highlights
// folders; never creates the own-music folder. Under the program folder the
// resolved path (links followed) must also stay inside it and must not reach the
// data folders of Orte, so that a link placed there exposes nothing.
std::optional<fs::path> translate_path(std::string_view ziel, const Orte& orte);

}  // namespace fieldreel::http
