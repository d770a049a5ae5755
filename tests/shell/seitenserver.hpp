#pragma once
// For window tests: a tiny HTTP server on 127.0.0.1 (a free port) that
// answers every GET with one HTML page and records each request target.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fieldreel::shell {

// Serves `seite` on its own thread until destroyed. bei_anfrage (optional)
// runs on that thread for every request target after it was recorded.
class Seitenserver {
 public:
  explicit Seitenserver(std::string seite, std::function<void(const std::string& ziel)> bei_anfrage = {});
  ~Seitenserver();
  Seitenserver(const Seitenserver&) = delete;
  Seitenserver& operator=(const Seitenserver&) = delete;

  // "http://127.0.0.1:<port>"
  std::string herkunft() const;
  std::vector<std::string> anfragen() const;

 private:
  void bedienen();

  std::string seite_;
  std::function<void(const std::string&)> bei_anfrage_;
  int lauscher_ = -1;
  int port_ = 0;
  std::atomic<bool> ist_beendet_{false};
  mutable std::mutex mutex_;  // guards anfragen_
  std::vector<std::string> anfragen_;
  std::thread faden_;
};

}  // namespace fieldreel::shell
