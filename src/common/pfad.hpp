#pragma once
// Where a path lies, compared component by component without touching the disk
// (links are not resolved here; a caller that needs them resolved passes real
// paths). Letter case counts. Pure functions; thread-safe.

#include <filesystem>

namespace fieldreel {

// pfad made absolute and lexically normalised (links not resolved), without a
// trailing slash: the form in which paths are compared.
std::filesystem::path normal_absolut(const std::filesystem::path& pfad);

// True when pfad, made absolute and normalised (normal_absolut), is ordner or
// lies below it: "/a/b/../b/c" lies in "/a/b", "/a/b" lies in "/a/b/", "/a/bc"
// does not lie in "/a/b".
bool liegt_in(const std::filesystem::path& pfad, const std::filesystem::path& ordner);

// True only when pfad lies strictly below ordner, both taken as given (callers
// pass real paths): ordner itself is not below itself. A trailing separator of
// ordner is ignored.
bool liegt_unter(const std::filesystem::path& pfad, const std::filesystem::path& ordner);

}  // namespace fieldreel
