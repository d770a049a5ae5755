#pragma once
// What a window exposes to its page: methods called by name with JSON arguments
// and a JSON result. A user script in the top frame gives the page
//   window.fieldreel.api.<methode>(...argumente)
// which returns a Promise of the result; a rejection carries the error text.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fieldreel::shell {

// The pending answer to one call of the page. A cheap, copyable handle: the
// first erfuellen or ablehnen answers, later ones are ignored. Thread-safe: it
// may be answered from any thread; the answer reaches the page on the main
// thread. When the last handle goes without an answer the call is rejected, so
// a promise of the page never hangs on a forgotten answer.
class Antwort {
 public:
  struct Zustand;
  explicit Antwort(std::shared_ptr<Zustand> zustand) : zustand_(std::move(zustand)) {}

  void erfuellen(const nlohmann::json& ergebnis) const;
  void ablehnen(const std::string& text) const;

 private:
  std::shared_ptr<Zustand> zustand_;
};

// The native side of a window's bridge.
class Bruecke {
 public:
  virtual ~Bruecke() = default;
  // The method names the page finds under window.fieldreel.api (fixed for the
  // bridge's life: read once when it is registered).
  virtual std::vector<std::string> methoden() const = 0;
  // Starts one method; called on the main (GTK) thread. Must not block the
  // window: a slow method hands its work elsewhere and answers later through
  // `antwort`. A std::exception thrown here rejects the call with its text.
  virtual void aufrufen(const std::string& methode, const nlohmann::json& argumente, Antwort antwort) = 0;
};

}  // namespace fieldreel::shell
