// Threads for connections: parallel jobs each get a thread at once, a finished
// thread takes the next job, and beenden() lets idle threads go.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "server/http/verbindungsfaeden.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

TEST(Verbindungsfaeden, ParalleleAuftraegeLaufenGleichzeitig) {
  http::Verbindungsfaeden faeden;
  constexpr int ANZAHL = 8;
  std::mutex lock;
  std::condition_variable alle_da;
  int laufend = 0;
  std::set<std::thread::id> faden_ids;
  std::atomic<int> fertig{0};
  for (int i = 0; i < ANZAHL; ++i) {
    faeden.starten([&] {
      std::unique_lock<std::mutex> sperre(lock);
      faden_ids.insert(std::this_thread::get_id());
      ++laufend;
      alle_da.notify_all();
      // Each job waits for all others: with fewer threads than jobs this never ends.
      alle_da.wait_for(sperre, std::chrono::seconds(20), [&] { return laufend == ANZAHL; });
      ++fertig;
    });
  }
  ASSERT_TRUE(warte_auf([&] { return fertig.load() == ANZAHL; }));
  std::lock_guard<std::mutex> sperre(lock);
  EXPECT_EQ(laufend, ANZAHL);
  EXPECT_EQ(faden_ids.size(), static_cast<std::size_t>(ANZAHL));
}

TEST(Verbindungsfaeden, FertigerFadenNimmtDenNaechstenAuftrag) {
  http::Verbindungsfaeden faeden;
  std::atomic<std::thread::id> erster{};
  std::atomic<std::thread::id> zweiter{};
  faeden.starten([&] { erster = std::this_thread::get_id(); });
  ASSERT_TRUE(warte_auf([&] { return faeden.leerlaufend() == 1; }));
  faeden.starten([&] { zweiter = std::this_thread::get_id(); });
  ASSERT_TRUE(warte_auf([&] { return zweiter.load() != std::thread::id{}; }));
  EXPECT_EQ(erster.load(), zweiter.load());

  // A job that throws does not take its thread down.
  faeden.starten([] { throw std::runtime_error("x"); });
  ASSERT_TRUE(warte_auf([&] { return faeden.leerlaufend() == 1; }));
}

TEST(Verbindungsfaeden, BeendenLaesstLeerlaufendeGehen) {
  http::Verbindungsfaeden faeden;
  std::atomic<int> fertig{0};
  for (int i = 0; i < 3; ++i) faeden.starten([&] { ++fertig; });
  ASSERT_TRUE(warte_auf([&] { return fertig.load() == 3 && faeden.leerlaufend() > 0; }));
  faeden.beenden();
  EXPECT_TRUE(warte_auf([&] { return faeden.leerlaufend() == 0; }));
  // Still usable afterwards.
  faeden.starten([&] { ++fertig; });
  EXPECT_TRUE(warte_auf([&] { return fertig.load() == 4; }));
}

}  // namespace
}  // namespace fieldreel::test
