#pragma once
// The one error kind of the scene rules: a code for callers that react to it
// and a German text for the user or the log.

#include <stdexcept>
#include <string>

namespace fieldreel::szenen {

class SzenenFehler : public std::runtime_error {
 public:
  SzenenFehler(std::string code, const std::string& text) : std::runtime_error(text), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

}  // namespace fieldreel::szenen
