#pragma once
// Comparing a plan with the part of it a test case states.

#include <nlohmann/json.hpp>
#include <string>

namespace fieldreel::musik::test {

// Empty when `ist` holds every key of `erwartet` with an equal value (objects
// compared by the stated keys only, lists of equal length element by element,
// recursively; anything else exactly); else
// the first difference as "path: expected … got …".
std::string abweichung(const nlohmann::json& ist, const nlohmann::json& erwartet, const std::string& pfad = "");

}  // namespace fieldreel::musik::test
