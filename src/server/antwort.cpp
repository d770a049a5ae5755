#include "server/antwort.hpp"

namespace fieldreel {

Antwort fehler_antwort(int status, std::string text, std::string fehler_code) {
  Antwort antwort{status, {{"error", std::move(text)}}};
  if (!fehler_code.empty()) antwort.koerper["fehlerCode"] = std::move(fehler_code);
  return antwort;
}

}  // namespace fieldreel
