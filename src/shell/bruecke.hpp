#pragma once
// What a window exposes to its page: methods called by name with JSON arguments
// and a JSON result. The page calls
//   window.webkit.messageHandlers.<name>.postMessage({methode: "...", argumente: [...]})
// and receives a promise of the result; a thrown error rejects it with its text.

#include <string>

#include <nlohmann/json.hpp>

namespace fieldreel::shell {

// The native side of a window's bridge. Calls arrive on the main (GTK) thread,
// one at a time; an implementation that blocks holds up the window.
class Bruecke {
 public:
  virtual ~Bruecke() = default;
  // Runs one method. Throws std::exception (its text goes back to the page) for
  // an unknown method or a failed call.
  virtual nlohmann::json aufrufen(const std::string& methode, const nlohmann::json& argumente) = 0;
};

}  // namespace fieldreel::shell
