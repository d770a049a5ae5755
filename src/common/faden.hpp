#pragma once
// Starting threads: every thread the program starts goes through faden_starten,
// so that each one has an alternate signal stack of its own and a stack
// overflow on any thread still writes its crash report (absturzbericht.hpp)
// instead of killing the process silently.

#include <functional>
#include <thread>
#include <type_traits>
#include <utility>

namespace fieldreel {

// An alternate signal stack for the calling thread while the object lives:
// installed on construction, switched off and freed on destruction. A thread
// that cannot get one (no memory) runs on without it. Not movable; one per thread.
class AusweichStapel {
 public:
  AusweichStapel();
  ~AusweichStapel();
  AusweichStapel(const AusweichStapel&) = delete;
  AusweichStapel& operator=(const AusweichStapel&) = delete;

 private:
  void* speicher_ = nullptr;
};

// std::thread(fn, args...) whose body first installs an AusweichStapel. Throws
// what std::thread throws when no thread can be started.
template <class Fn, class... Args>
std::thread faden_starten(Fn&& fn, Args&&... args) {
  return std::thread(
      [](std::decay_t<Fn> arbeit, std::decay_t<Args>... werte) {
        const AusweichStapel stapel;
        std::invoke(std::move(arbeit), std::move(werte)...);
      },
      std::forward<Fn>(fn), std::forward<Args>(args)...);
}

}  // namespace fieldreel
