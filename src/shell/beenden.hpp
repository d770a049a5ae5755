#pragma once
// The quit hook: start-up sets it once the main window exists; the self-update
// calls it from its own thread to end the program as on a normal close.

#include <functional>
#include <mutex>
#include <utility>

namespace fieldreel::shell {

// Holds on_quit_request. Thread-safe; the hook itself must be safe to call from
// any thread (Fenster::_quit_for_update is).
class Beendenhaken {
 public:
  void setzen(std::function<void()> on_quit_request) {
    std::lock_guard<std::mutex> sperre(lock_);
    on_quit_request_ = std::move(on_quit_request);
  }
  // Calls the hook; false when none is set (no window yet, or already closed).
  bool ausloesen() {
    std::function<void()> haken;
    {
      std::lock_guard<std::mutex> sperre(lock_);
      haken = on_quit_request_;
    }
    if (!haken) return false;
    haken();
    return true;
  }

 private:
  std::mutex lock_;  // guards on_quit_request_
  std::function<void()> on_quit_request_;
};

}  // namespace fieldreel::shell
