// The server keeps serving whatever one client does: garbage, huge headers,
// absurd lengths, stalled bodies, many connections, failing handlers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "server/http/anfrage.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

// A core with test routes: POST /json echoes the parsed body, GET /kaputt
// throws, GET /kopf?name=…&wert=… answers with that header and the body "Daten".
http::Verteiler test_routen() {
  // A handler that returns false leaves the request to the core, which is how /a.txt is still
  // served as a file beside these routes.
  http::Verteiler verteiler;
  verteiler.get = [](http::Anfrage& anfrage) {
    if (anfrage.pfad() == "/kaputt") throw std::runtime_error("absichtlich kaputt");
    if (anfrage.pfad() == "/kopf") {
      const auto parameter = anfrage.parameter();
      // The length 5 is that of "Daten". Name and value come decoded from the query, so a test can
      // put any byte into the header.
      anfrage.sende_kopf(200, {{parameter.wert("name"), parameter.wert("wert")}, {"Content-Length", "5"}},
                         http::Fortsetzung::folgt);
      anfrage.sende_koerper("Daten");
      return true;
    }
    if (anfrage.pfad() == "/text") {
      // The literal is split because a hex escape takes every hex digit that follows: "\xfeb"
      // would be read as one escape.
      anfrage.sende_json(200, {{"name", std::string("a\xff\xfe" "b.mp4")}, {"ort", "Köln"}});
      return true;
    }
    return false;
  };
  verteiler.post = [](http::Anfrage& anfrage) {
    if (anfrage.pfad() != "/json") return false;
    // The result holds either the parsed body or a KoerperFehler whose status and text are passed
    // on, so the tests see the reader's own verdict.
    auto gelesen = anfrage.lies_json_koerper();
    if (auto* fehler = std::get_if<http::KoerperFehler>(&gelesen)) {
      anfrage.sende_json(fehler->status, {{"error", fehler->text}});
    } else {
      anfrage.sende_json(200, {{"koerper", std::get<nlohmann::json>(gelesen)}});
    }
    return true;
  };
  return verteiler;
}

// Each test misbehaves towards one core and then calls naechste_anfrage_geht to show that it still
// serves. ordner is declared before kern, so the folder outlives the server that reads from it.
class Robustheit : public ::testing::Test {
 protected:
  Robustheit() : kern(ordner.orte(), test_routen(), optionen()) {
    datei_schreiben(ordner.programm() / "a.txt", "inhalt");
  }
  static http::HttpOptionen optionen() {
    http::HttpOptionen o;
    // Keeps the stalled-client tests short: each waits about this long for the server to give up.
    o.lese_zeitlimit_ms = 1500;
    return o;
  }
  void naechste_anfrage_geht() {
    const auto antwort = get(kern.port(), "/a.txt");
    EXPECT_EQ(antwort.status, 200);
    EXPECT_EQ(antwort.koerper, "inhalt");
  }
  std::string json_post(const std::string& kopf, const std::string& koerper) {
    return "POST /json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + kopf + "\r\n" + koerper;
  }
  Ordner ordner;
  LaufenderKern kern;
};

TEST_F(Robustheit, MuellAlsAnfragezeile) {
  // In turn: control bytes, a request line without a target, an unknown HTTP version, and a header
  // line without a colon.
  for (const std::string muell : {"\x01\x02\x03 kaputt\r\n\r\n", "GET\r\n\r\n", "GET / HTTP/9\r\n\r\n",
                                  "GET / HTTP/1.1\r\nKopf ohne Doppelpunkt\r\n\r\n"}) {
    const auto antwort = senden(kern.port(), muell);
    EXPECT_EQ(antwort.status, 400) << muell;
  }
  naechste_anfrage_geht();
}

TEST_F(Robustheit, RiesigerKopf) {
  const auto antwort = senden(kern.port(), "GET /a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Gross: " +
                                               std::string(64 * 1024, 'x') + "\r\n\r\n");
  EXPECT_EQ(antwort.status, 431);
  naechste_anfrage_geht();
}

TEST_F(Robustheit, JsonKoerper) {
  struct Fall {
    std::string kopf;
    std::string koerper;
    int status;
  };
  // The bodies behind the 413 cases are never sent in full: two bytes follow an announced 16 MiB +
  // 1, so the answer must come from the length alone. 18446744073709551616 is 2^64, one more than
  // an unsigned 64-bit number can hold. A list is as welcome as an object here.
  const Fall faelle[] = {
      {"Content-Length: 7\r\n", R"({"a":1})", 200},
      {"Content-Length: 6\r\n", R"([1, 2])", 200},
      {"Content-Length: 3\r\n", "{x}", 400},
      {"", "", 400},
      {"Content-Length: 0\r\n", "", 400},
      {"Content-Length: 1000000000000\r\n", "{}", 413},
      {"Content-Length: " + std::to_string(16 * 1024 * 1024 + 1) + "\r\n", "{}", 413},
      {"Transfer-Encoding: chunked\r\n", "7\r\n{\"a\":1}\r\n0\r\n\r\n", 200},
      // Not numbers or beyond 64 bits: the head itself is refused.
      {"Content-Length: abc\r\n", "", 400},
      {"Content-Length: -5\r\n", "", 400},
      {"Content-Length: 18446744073709551616\r\n", "", 400},
  };
  for (const auto& fall : faelle) {
    const auto antwort = senden(kern.port(), json_post(fall.kopf, fall.koerper));
    EXPECT_EQ(antwort.status, fall.status) << fall.kopf << fall.koerper;
    if (fall.status == 413) {
      EXPECT_EQ(nlohmann::json::parse(antwort.koerper)["error"], "Die Anfrage ist zu groß (höchstens 16 MB).");
    }
  }
  naechste_anfrage_geht();
}

TEST_F(Robustheit, ZuGrosserKoerperOhneLaenge) {
  // Chunked: the limit is checked while reading, not trusted from a header.
  std::string koerper;
  // 17 chunks of hex 100000 bytes make 17 MiB, one above the limit. Blanks alone are no valid JSON
  // either, so 413 instead of 400 shows that the size is judged before the content.
  const std::string stueck(1024 * 1024, ' ');
  for (int i = 0; i < 17; ++i) koerper += "100000\r\n" + stueck + "\r\n";
  koerper += "0\r\n\r\n";
  const auto antwort = senden(kern.port(), json_post("Transfer-Encoding: chunked\r\n", koerper));
  EXPECT_EQ(antwort.status, 413);
  naechste_anfrage_geht();
}

TEST_F(Robustheit, HalberKoerperUndStillstand) {
  const int fd = verbinden(kern.port());
  ASSERT_GE(fd, 0);
  // Five of the 100 announced bytes are sent and the connection stays open, so the server is left
  // waiting for the rest.
  ASSERT_TRUE(alles_senden(fd, json_post("Content-Length: 100\r\n", R"({"a":)")));
  // Meanwhile other requests are served.
  for (int i = 0; i < 5; ++i) naechste_anfrage_geht();
  // Blocks until the read limit expires. The cut-off body is then answered like broken JSON.
  const auto antwort = zerlegen(bis_ende_lesen(fd));
  ::close(fd);
  EXPECT_EQ(antwort.status, 400);
  EXPECT_EQ(nlohmann::json::parse(antwort.koerper)["error"], "Ungültiges JSON.");
  naechste_anfrage_geht();
}

TEST_F(Robustheit, StillstandImKopf) {
  const int fd = verbinden(kern.port());
  ASSERT_GE(fd, 0);
  // Stops in the middle of a header name. Unlike a stalled body, an unfinished head gets no answer
  // at all.
  ASSERT_TRUE(alles_senden(fd, "GET /a.txt HTTP/1.1\r\nHo"));
  naechste_anfrage_geht();
  EXPECT_EQ(bis_ende_lesen(fd), "");  // closed without an answer after the time-out
  ::close(fd);
  naechste_anfrage_geht();
}

TEST_F(Robustheit, VerbindungOhneAnfrage) {
  testing::internal::CaptureStderr();
  const int fd = verbinden(kern.port());
  ASSERT_GE(fd, 0);
  ::close(fd);
  naechste_anfrage_geht();
  // The log may only be collected once the server has finished with its connections; a message
  // written later would escape the check.
  EXPECT_TRUE(kern.warte_bis_ruhig());
  const std::string fehler = testing::internal::GetCapturedStderr();
  EXPECT_EQ(fehler.find("Fehler"), std::string::npos) << fehler;
}

TEST_F(Robustheit, FehlerImHandlerWirdProtokolliertUndDerServerLaeuftWeiter) {
  testing::internal::CaptureStderr();
  const auto antwort = get(kern.port(), "/kaputt");
  EXPECT_EQ(antwort.roh, "");  // no answer, the connection is closed
  EXPECT_TRUE(kern.warte_bis_ruhig());
  const std::string fehler = testing::internal::GetCapturedStderr();
  // The log entry names the request line and the exception's text, so a failure can be traced to
  // its request.
  EXPECT_NE(fehler.find("Fehler bei \"GET /kaputt HTTP/1.1\": absichtlich kaputt"), std::string::npos) << fehler;
  naechste_anfrage_geht();
}

// Whatever a handler puts into a header, no line end or NUL reaches the head:
// the answer becomes a 500 without that header and without the body, logged.
TEST_F(Robustheit, KopfzeileMitZeilenendeWirdNieGeschrieben) {
  struct Fall {
    std::string name;
    std::string wert;
  };
  // CRLF, a lone LF, a lone CR and NUL are tried in the value, CRLF and NUL also in the name. The
  // strings with a NUL are given with a length, since a plain C string would end at it.
  const std::vector<Fall> faelle = {
      {"X-Test", "a\r\nX-Evil: yes"},
      {"X-Test", "a\nX-Evil: yes"},
      {"X-Test", "a\rX-Evil: yes"},
      {"X-Test", std::string("a\0X-Evil: yes", 14)},
      {"X-Evil: yes\r\nX-Test", "a"},
      {std::string("X-Test\0", 7), "a"},
  };
  for (const Fall& f : faelle) {
    // Dumped as JSON so that line ends and NUL show up as escapes in the trace.
    SCOPED_TRACE(nlohmann::json(f.name).dump() + ": " + nlohmann::json(f.wert).dump());
    testing::internal::CaptureStderr();
    // Percent encoding keeps the request line intact; the raw characters only appear when the
    // handler reads its parameters.
    const auto antwort =
        get(kern.port(), "/kopf?name=" + prozent_kodiert(f.name) + "&wert=" + prozent_kodiert(f.wert));
    EXPECT_TRUE(kern.warte_bis_ruhig());
    const std::string protokoll = testing::internal::GetCapturedStderr();
    EXPECT_EQ(antwort.status, 500) << antwort.roh;
    EXPECT_FALSE(antwort.hat("x-evil")) << antwort.roh;
    EXPECT_FALSE(antwort.hat("x-test")) << antwort.roh;
    EXPECT_EQ(antwort.roh.find("Daten"), std::string::npos) << antwort.roh;
    EXPECT_NE(protokoll.find("Kopfzeile mit CR, LF oder NUL nicht gesendet"), std::string::npos) << protokoll;
    naechste_anfrage_geht();
  }
  // The counter-check: the same route with a harmless value sends header and body, so the 500s
  // above are due to the characters.
  const auto sauber = get(kern.port(), "/kopf?name=X-Test&wert=a%20b");
  EXPECT_EQ(sauber.status, 200);
  EXPECT_EQ(sauber.wert("x-test"), "a b");
  EXPECT_EQ(sauber.koerper, "Daten");
}

TEST_F(Robustheit, JsonMitUngueltigemUtf8) {
  const auto antwort = get(kern.port(), "/text");
  EXPECT_EQ(antwort.status, 200);
  const auto wert = nlohmann::json::parse(antwort.koerper);
  EXPECT_EQ(wert["ort"], "Köln");
  // Each invalid byte becomes one U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(wert["name"], "a\xEF\xBF\xBD\xEF\xBF\xBD" "b.mp4");
  for (unsigned char zeichen : antwort.koerper) EXPECT_LT(zeichen, 0x80);
}

TEST_F(Robustheit, FuenfhundertGleichzeitigeVerbindungen) {
  std::vector<int> verbindungen;
  // All connections are opened before the first request is sent, so the server has to cope with
  // 500 silent clients at once. Both ends live in this process, which may need about 1000
  // descriptors.
  for (int i = 0; i < 500; ++i) {
    const int fd = verbinden(kern.port());
    ASSERT_GE(fd, 0) << i;
    verbindungen.push_back(fd);
  }
  for (int fd : verbindungen) ASSERT_TRUE(alles_senden(fd, "GET /a.txt HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"));
  int gut = 0;
  for (int fd : verbindungen) {
    const auto antwort = zerlegen(bis_ende_lesen(fd));
    ::close(fd);
    if (antwort.status == 200 && antwort.koerper == "inhalt") ++gut;
  }
  EXPECT_EQ(gut, 500);
  naechste_anfrage_geht();
}

TEST_F(Robustheit, ShutdownOhneServeForever) {
  Ordner anderer;
  http::HttpKern kern_ohne_lauf(anderer.orte(), neue_auslieferungen(), {}, {}, "127.0.0.1", 0);
  // The stop comes before the loop has started and has to be remembered; otherwise serve_forever
  // would block and the test would hang. Port 0 lets the system choose a free port.
  kern_ohne_lauf.shutdown();
  kern_ohne_lauf.serve_forever();  // returns at once
  SUCCEED();
}

}  // namespace
}  // namespace fieldreel::test
