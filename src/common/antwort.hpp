#pragma once
// The result of an API handler below the server layer: a status code and the
// JSON answer object. Handlers of the library and other subsystems return it;
// the server turns it into the HTTP answer.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <system_error>

#include "common/systemfehler.hpp"

namespace fieldreel {

struct HandlerAntwort {
  int status = 200;
  nlohmann::json koerper = nlohmann::json::object();
};

// The answer to a JSON body that cannot be parsed or is not an object.
inline constexpr const char* UNGUELTIGES_JSON = "Ungültiges JSON.";

// {"error": text} with the given status, plus "fehlerCode" when a code is given
// (an empty code given is written as it is).
inline HandlerAntwort handler_fehler(int status, std::string text, std::optional<std::string> fehler_code = {}) {
  HandlerAntwort antwort{status, nlohmann::json{{"error", std::move(text)}}};
  if (fehler_code) antwort.koerper["fehlerCode"] = std::move(*fehler_code);
  return antwort;
}

// 500 "Speichern fehlgeschlagen (<reason>)." for a file operation that failed
// outside the step a route is about.
inline HandlerAntwort speichern_fehlgeschlagen(const std::error_code& fehler) {
  return handler_fehler(500, "Speichern fehlgeschlagen (" + fehler_grund(fehler) + ").");
}

}  // namespace fieldreel
