// Places in accept(): a thread waits while all are taken, is woken when none is
// taken any more, gives up after the idle limit, and beenden() lets everyone go
// only after the last place came back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/http/annahmeplaetze.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

using Ergebnis = http::Annahmeplaetze::Ergebnis;

TEST(Annahmeplaetze, WartenderBekommtDenPlatzWennKeinerMehrBelegtIst) {
  http::Annahmeplaetze plaetze(2, std::chrono::seconds(20));
  ASSERT_EQ(plaetze.nehmen(), Ergebnis::platz);
  ASSERT_EQ(plaetze.nehmen(), Ergebnis::platz);
  std::atomic<int> ergebnis{-1};
  std::thread wartend([&] { ergebnis = static_cast<int>(plaetze.nehmen()); });
  ASSERT_TRUE(warte_auf([&] { return plaetze.wartende() == 1; }));
  // One place back: it is left for a thread that comes by itself (the one
  // waiting is not woken), which takes it at once.
  plaetze.freigeben();
  ASSERT_EQ(plaetze.nehmen(), Ergebnis::platz);
  // Both back: nobody is in accept() any more, so the waiting thread is woken.
  plaetze.freigeben();
  plaetze.freigeben();
  ASSERT_TRUE(warte_auf([&] { return ergebnis.load() >= 0; }));
  wartend.join();
  EXPECT_EQ(ergebnis.load(), static_cast<int>(Ergebnis::platz));
}

TEST(Annahmeplaetze, OhnePlatzNachDemLeerlaufZurueck) {
  http::Annahmeplaetze plaetze(1, std::chrono::milliseconds(20));
  ASSERT_EQ(plaetze.nehmen(), Ergebnis::platz);
  EXPECT_EQ(plaetze.nehmen(), Ergebnis::leerlauf);
  plaetze.freigeben();
  EXPECT_EQ(plaetze.nehmen(), Ergebnis::platz);
}

TEST(Annahmeplaetze, BeendenWartetAufDenLetztenPlatz) {
  http::Annahmeplaetze plaetze(1, std::chrono::seconds(20));
  ASSERT_EQ(plaetze.nehmen(), Ergebnis::platz);
  std::atomic<int> wartender{-1};
  std::thread wartend([&] { wartender = static_cast<int>(plaetze.nehmen()); });
  // wecken stands for shutting the listening socket down: the thread inside
  // accept() returns and gives its place back.
  std::thread im_accept;
  std::atomic<bool> danach_frei{false};
  plaetze.beenden([&] { im_accept = std::thread([&] { plaetze.freigeben(); }); },
                  [&] { danach_frei = true; });
  EXPECT_TRUE(danach_frei.load());
  im_accept.join();
  wartend.join();
  EXPECT_EQ(wartender.load(), static_cast<int>(Ergebnis::ende));
  EXPECT_EQ(plaetze.nehmen(), Ergebnis::ende);
}

}  // namespace
}  // namespace fieldreel::test
