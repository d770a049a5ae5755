/*
 * Tracks the live children and kills their process groups at shut-down. The waiter enters a child
 * before forking and removes it after its end. Whole-set operations copy the shared pointers under
 * the register's lock and take each child's lock only afterwards, so a slow child lock does not
 * block the register.
 */
#include "platform/prozess_register.hpp"

#include <csignal>

#include "platform/prozess.hpp"

namespace fieldreel::platform {
namespace prozess_intern {

bool Kind::toeten() {
  std::lock_guard<std::mutex> halten(lock);
  soll_sterben = true;
  if (!lebt) return false;
  ::killpg(pid, SIGKILL);
  return true;
}

bool KinderRegister::eintragen(const std::shared_ptr<Kind>& kind) {
  std::lock_guard<std::mutex> halten(lock_);
  if (beendet_) return false;
  kinder_[kind.get()] = kind;
  return true;
}

void KinderRegister::austragen(Kind* kind) {
  std::lock_guard<std::mutex> halten(lock_);
  kinder_.erase(kind);
}

bool KinderRegister::ist_beendet() {
  std::lock_guard<std::mutex> halten(lock_);
  return beendet_;
}

void KinderRegister::alle_beenden() {
  std::vector<std::shared_ptr<Kind>> alle;
  {
    std::lock_guard<std::mutex> halten(lock_);
    // Set under the same lock as the copy: a child is either in the map and killed below, or
    // eintragen turns it away before its fork.
    beendet_ = true;
    for (auto& [schluessel, kind] : kinder_) alle.push_back(kind);
  }
  for (auto& kind : alle) kind->toeten();
}

std::vector<pid_t> KinderRegister::pids() {
  std::vector<std::shared_ptr<Kind>> alle;
  {
    std::lock_guard<std::mutex> halten(lock_);
    for (auto& [schluessel, kind] : kinder_) alle.push_back(kind);
  }
  std::vector<pid_t> ergebnis;
  for (auto& kind : alle) {
    std::lock_guard<std::mutex> halten(kind->lock);
    if (kind->lebt) ergebnis.push_back(kind->pid);
  }
  return ergebnis;
}

KinderRegister& register_() {
  static KinderRegister reg;
  return reg;
}

}  // namespace prozess_intern

void alle_beenden() { prozess_intern::register_().alle_beenden(); }

std::vector<pid_t> lebende_kinder() { return prozess_intern::register_().pids(); }

}  // namespace fieldreel::platform
