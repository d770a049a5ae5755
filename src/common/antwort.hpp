#pragma once
// The result of an API handler below the server layer: a status code and the
// JSON answer object. Handlers of the library and other subsystems return it;
// the server turns it into the HTTP answer.

#include <nlohmann/json.hpp>

#include <string>

namespace fieldreel {

struct HandlerAntwort {
  int status = 200;
  nlohmann::json koerper = nlohmann::json::object();
};

// {"error": text} with the given status.
inline HandlerAntwort handler_fehler(int status, std::string text) {
  return HandlerAntwort{status, nlohmann::json{{"error", std::move(text)}}};
}

}  // namespace fieldreel
