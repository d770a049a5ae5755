#pragma once
// Places in accept() for the threads of a server's accept loop. Each entry and
// wake-up of accept() takes the listening socket's lock in the kernel, and many
// threads blocked in it together contend for that lock on every connection; a
// few places keep a thread ready without the contention, the other threads of
// the loop wait here.
//
// A waiting thread is woken only when no place is taken any more: a place that
// comes free is meant for the thread that finishes its connection next, which
// runs anyway (waking a waiting one for it costs two context switches per
// connection).
//
// Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace fieldreel::http {

class Annahmeplaetze {
 public:
  Annahmeplaetze(std::size_t plaetze, std::chrono::milliseconds leerlauf) : plaetze_(plaetze), leerlauf_(leerlauf) {}

  enum class Ergebnis {
    platz,     // the caller may call accept() and then gives the place back
    leerlauf,  // waited for the idle limit without a place (the caller may leave)
    ende       // beenden() was called
  };
  Ergebnis nehmen();
  // After accept() has returned.
  void freigeben();
  // From now on nehmen() gives ende. Calls wecken (which makes every accept()
  // return, e.g. by shutting the listening socket down), waits until every place
  // is given back, then calls danach (closing the socket): no thread is inside
  // accept() any more, nor can enter it.
  void beenden(const std::function<void()>& wecken, const std::function<void()>& danach);
  // Threads waiting for a place now.
  std::size_t wartende() const;

 private:
  const std::size_t plaetze_;
  const std::chrono::milliseconds leerlauf_;
  mutable std::mutex lock_;  // guards everything below
  std::condition_variable frei_;
  std::size_t belegt_ = 0;
  std::size_t wartende_ = 0;
  bool beendet_ = false;
};

}  // namespace fieldreel::http
