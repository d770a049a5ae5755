#pragma once
// Threads for the server's accept loop (HttpKern), which serves every connection
// on the thread that took it. Every job gets a thread of its own at once, with
// no upper bound on how many run together; a thread whose job has ended waits a
// while for the next one instead of ending. That saves creating a thread and
// tearing down its stack whenever the loop needs another thread (a player that
// seeks opens a connection per range), which costs more than a request itself
// once many run in parallel.
//
// Thread-safe. Idle threads hold only the pool's own state, never a finished
// job's captures. The jobs must not throw (an escaping exception is swallowed).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace fieldreel::http {

class Verbindungsfaeden {
 public:
  using Auftrag = std::function<void()>;

  explicit Verbindungsfaeden(std::chrono::milliseconds leerlauf = std::chrono::seconds(10));
  // Lets the idle threads end (as beenden()); running jobs finish on their own.
  ~Verbindungsfaeden();
  Verbindungsfaeden(const Verbindungsfaeden&) = delete;
  Verbindungsfaeden& operator=(const Verbindungsfaeden&) = delete;

  // Runs auftrag on an idle thread, or on a new one when none is idle. Throws
  // std::system_error when no thread can be started (the job is then not run).
  void starten(Auftrag auftrag);
  // Idle threads end now, and threads end when their job is done; starten()
  // still works afterwards (with new threads).
  void beenden();
  // Threads waiting for a job now.
  std::size_t leerlaufend() const;

  struct Zustand;  // shared with the threads; defined in the .cpp

 private:
  std::shared_ptr<Zustand> zustand_;
};

}  // namespace fieldreel::http
