#pragma once
// Inside the process runner: the live children of the process, so orderly
// shut-down can end them all. Not for use outside platform/prozess_*.cpp.
//
// Thread safety: every member may be called from any thread.

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/types.h>

namespace fieldreel::platform::prozess_intern {

// A live child: its process id (also its process group id) until it is reaped.
struct Kind {
  std::mutex lock;  // guards pid, lebt and soll_sterben; held while signalling so a reaped id is never signalled
  pid_t pid = -1;
  bool lebt = false;
  bool soll_sterben = false;  // a kill asked for before the fork is carried out right after it

  // Kills the child's whole group with SIGKILL. True when the child was still
  // alive and got the signal.
  bool toeten();
};

// The live children of the process.
class KinderRegister {
 public:
  // False after alle_beenden: no new child may start.
  bool eintragen(const std::shared_ptr<Kind>& kind);
  void austragen(Kind* kind);
  bool ist_beendet();
  // Kills every registered child and refuses new ones from then on.
  void alle_beenden();
  // The process ids of the registered children that are alive.
  std::vector<pid_t> pids();

 private:
  std::mutex lock_;  // guards kinder_ and beendet_
  std::map<Kind*, std::shared_ptr<Kind>> kinder_;
  bool beendet_ = false;
};

// The process's children are inherently one set: one register per process.
KinderRegister& register_();

}  // namespace fieldreel::platform::prozess_intern
