#include "server/http/verbindungsfaeden.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "common/faden.hpp"

namespace fieldreel::http {

struct Verbindungsfaeden::Zustand {
  explicit Zustand(std::chrono::milliseconds l) : leerlauf_zeit(l) {}
  const std::chrono::milliseconds leerlauf_zeit;
  mutable std::mutex lock;  // guards warteschlange, leerlauf and beendet
  std::condition_variable neu;
  std::deque<Auftrag> warteschlange;  // jobs promised to idle threads
  std::size_t leerlauf = 0;
  bool beendet = false;
};

namespace {

void faden_lauf(const std::shared_ptr<Verbindungsfaeden::Zustand>& zustand, Verbindungsfaeden::Auftrag auftrag) {
  for (;;) {
    try {
      auftrag();
    } catch (...) {
      // A job catches its own failures; nothing may end the thread abnormally.
    }
    auftrag = nullptr;
    std::unique_lock<std::mutex> sperre(zustand->lock);
    if (zustand->beendet && zustand->warteschlange.empty()) return;
    ++zustand->leerlauf;
    zustand->neu.wait_for(sperre, zustand->leerlauf_zeit,
                          [&] { return !zustand->warteschlange.empty() || zustand->beendet; });
    --zustand->leerlauf;
    if (zustand->warteschlange.empty()) return;
    auftrag = std::move(zustand->warteschlange.front());
    zustand->warteschlange.pop_front();
  }
}

}  // namespace

Verbindungsfaeden::Verbindungsfaeden(std::chrono::milliseconds leerlauf)
    : zustand_(std::make_shared<Zustand>(leerlauf)) {}

Verbindungsfaeden::~Verbindungsfaeden() { beenden(); }

void Verbindungsfaeden::starten(Auftrag auftrag) {
  std::unique_lock<std::mutex> sperre(zustand_->lock);
  // Every idle thread not yet promised a job takes one.
  if (zustand_->warteschlange.size() < zustand_->leerlauf) {
    zustand_->warteschlange.push_back(std::move(auftrag));
    sperre.unlock();  // the woken thread need not wait for the lock
    zustand_->neu.notify_one();
    return;
  }
  sperre.unlock();
  faden_starten(faden_lauf, zustand_, std::move(auftrag)).detach();
}

void Verbindungsfaeden::beenden() {
  {
    std::lock_guard<std::mutex> sperre(zustand_->lock);
    zustand_->beendet = true;
  }
  zustand_->neu.notify_all();
}

std::size_t Verbindungsfaeden::leerlaufend() const {
  std::lock_guard<std::mutex> sperre(zustand_->lock);
  return zustand_->leerlauf;
}

}  // namespace fieldreel::http
