// The local server end to end over real sockets: pages, origin rules, methods and
// the version answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/server.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

// Neither reference carries a query, so both must come back stamped. The adjacent literals join
// without a line break, and the expected body in the first test is built the same way.
const char* const INDEX = "<html><head><script src=\"index.js\"></script>"
                          "<link rel=\"stylesheet\" href=\"index.css\"></head><body>Fieldreel</body></html>";
// The second script already has a query. It must come through unchanged while the first gains
// ?v=2.008, which shows that stamping skips references with a query of their own.
const char* const PLAYER = "<script src=\"player.js\"></script><script src=\"x.js?x=1\"></script>";

// GoogleTest builds a new fixture object for each TEST_F, so each test starts its own ApiServer
// with freshly written pages. That lets a test overwrite player.html or delete version.txt without
// restoring it.
class Api : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing newline is deliberate: the stamps and the version answer are expected as 2.008,
    // so the line end has to be stripped when the file is read.
    datei_schreiben(server.ordner().programm() / "version.txt", "2.008\n");
    datei_schreiben(server.ordner().programm() / "index.html", INDEX);
    datei_schreiben(server.ordner().programm() / "player.html", PLAYER);
    datei_schreiben(server.ordner().programm() / "index.js", "console.log(1);");
  }
  std::uint16_t port() { return server.port(); }
  ApiServer server;
};

TEST_F(Api, StartseiteUndIndexMitAbfrageSindGestempelt) {
  // Both targets must give the same page: the bare root maps to index.html, and a query on the
  // page address plays no part in finding the file.
  for (const char* ziel : {"/", "/index.html?x=1"}) {
    const auto antwort = get(port(), ziel);
    EXPECT_EQ(antwort.status, 200) << ziel;
    EXPECT_EQ(antwort.koerper,
              "<html><head><script src=\"index.js?v=2.008\"></script>"
              "<link rel=\"stylesheet\" href=\"index.css?v=2.008\"></head><body>Fieldreel</body></html>")
        << ziel;
    EXPECT_EQ(antwort.wert("content-type"), "text/html; charset=utf-8");
    // The stamps depend on this header. A stored page would go on naming the old ?v= value, and
    // the browser would keep loading the old script and style sheet.
    EXPECT_EQ(antwort.wert("cache-control"), "no-store, no-cache, must-revalidate");
    EXPECT_EQ(antwort.wert("pragma"), "no-cache");
    // The length must be that of the stamped body, not of the file on disk. Each stamp ?v=2.008
    // adds 8 bytes, so with two references this page is 16 bytes longer than INDEX.
    EXPECT_EQ(antwort.wert("content-length"), std::to_string(antwort.koerper.size()));
    // A stamped page does not offer ranges, since byte positions in the file on disk do not match
    // those in the body sent.
    EXPECT_FALSE(antwort.hat("accept-ranges"));
    EXPECT_TRUE(antwort.hat("last-modified"));
    // Nine characters cover the version and the blank after it, so an answer that starts with
    // HTTP/1.1 fails here.
    EXPECT_EQ(antwort.roh.substr(0, 9), "HTTP/1.0 ");
  }
}

TEST_F(Api, PlayerSeiteIgnoriertRange) {
  // The third argument goes in as a raw header line and so brings its own line end. Applied to the
  // page, this range would give 206 and four bytes; expected is 200 with the whole stamped text.
  const auto antwort = get(port(), "/player.html", "Range: bytes=0-3\r\n");
  EXPECT_EQ(antwort.status, 200);
  EXPECT_EQ(antwort.koerper, "<script src=\"player.js?v=2.008\"></script><script src=\"x.js?x=1\"></script>");
}

TEST_F(Api, UngueltigesUtf8WirdAlsDateiGeliefert) {
  // The byte 0xff cannot occur in UTF-8, so this page cannot be treated as text. It replaces the
  // page from SetUp, and its script reference has no query, so a missing stamp shows that the
  // bytes went out untouched.
  datei_schreiben(server.ordner().programm() / "player.html", "<script src=\"a.js\">\xff");
  const auto antwort = get(port(), "/player.html");
  EXPECT_EQ(antwort.status, 200);
  EXPECT_EQ(antwort.koerper, "<script src=\"a.js\">\xff");
  // This header tells the two paths apart: plain file delivery offers ranges, a stamped page does
  // not.
  EXPECT_EQ(antwort.wert("accept-ranges"), "bytes");
}

TEST_F(Api, AppAssetsOhneCacheAndereDateienMit) {
  const auto skript = get(port(), "/index.js");
  EXPECT_EQ(skript.status, 200);
  EXPECT_EQ(skript.koerper, "console.log(1);");
  EXPECT_EQ(skript.wert("content-type"), "text/javascript");
  // The script gets the same no-store rule as the pages, although its own content is delivered
  // unstamped.
  EXPECT_EQ(skript.wert("cache-control"), "no-store, no-cache, must-revalidate");
  datei_schreiben(server.ordner().orte().get_videos_dir() / "a.mp4", "0123456789");
  const auto video = get(port(), "/Videos/a.mp4");
  EXPECT_EQ(video.status, 200);
  EXPECT_EQ(video.wert("content-type"), "video/mp4");
  // Recordings carry no caching rule at all, so the strict headers must stay limited to the app's
  // own files.
  EXPECT_FALSE(video.hat("cache-control"));
  EXPECT_FALSE(video.hat("pragma"));
}

TEST_F(Api, VersionAntwort) {
  // Nothing has been saved yet, so this is the answer for default settings: each switch is present
  // but null, which keeps "not set" distinct from false.
  const auto ohne = nlohmann::json::parse(get(port(), "/api/version").koerper);
  EXPECT_EQ(ohne["version"], "2.008");
  EXPECT_EQ(ohne["frozen"], false);
  EXPECT_EQ(ohne["kanal"], "direkt");
  EXPECT_EQ(ohne["schalter"], nlohmann::json::parse(R"({"render_v2":null,"upload_profil_pflicht":null,"musik_aktiv":null})"));

  // Real booleans pass through, false included. The string "ja" is no boolean and must come out as
  // null rather than count as true.
  server.ordner().einstellungen().save_settings(
      {{"serverSchalter", {{"render_v2", true}, {"upload_profil_pflicht", false}, {"musik_aktiv", "ja"}}}});
  const auto antwort = get(port(), "/api/version");
  EXPECT_EQ(antwort.status, 200);
  EXPECT_EQ(antwort.wert("content-type"), "application/json; charset=utf-8");
  const auto mit = nlohmann::json::parse(antwort.koerper);
  // Both sides are parsed before the comparison, so key order and spacing in the answer do not
  // matter.
  EXPECT_EQ(mit["schalter"], nlohmann::json::parse(R"({"render_v2":true,"upload_profil_pflicht":false,"musik_aktiv":null})"));

  // The file is removed while the server runs, and the next answer already falls back to 0.0.0.
  // The version therefore has to be read again after start-up, and a missing file must not turn
  // into an error answer.
  std::filesystem::remove(server.ordner().programm() / "version.txt");
  EXPECT_EQ(nlohmann::json::parse(get(port(), "/api/version").koerper)["version"], "0.0.0");
}

TEST_F(Api, UnbekannteWege) {
  // An unknown GET below /api/ ends in file delivery, which is why the text is the one for a
  // missing file.
  const auto get_antwort = get(port(), "/api/unbekannt");
  EXPECT_EQ(get_antwort.status, 404);
  EXPECT_NE(get_antwort.koerper.find("File not found"), std::string::npos);

  // Host and content type satisfy the origin rule, so the 404 comes from routing; without them the
  // answer would be 403. Content-Length has to match the two bytes of the body.
  const auto post = senden(port(), "POST /api/unbekannt HTTP/1.1\r\nHost: 127.0.0.1:8000\r\n"
                                   "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
  EXPECT_EQ(post.status, 404);
  // The comparison is exact: this error page has no blank after the semicolon, unlike the JSON
  // answers with "; charset=utf-8".
  EXPECT_EQ(post.wert("content-type"), "text/html;charset=utf-8");
  EXPECT_NE(post.koerper.find("<html"), std::string::npos);

  // HEAD is not routed: an API path gets the file answer.
  const auto head = senden(port(), "HEAD /api/version HTTP/1.1\r\nHost: 127.0.0.1:8000\r\n\r\n");
  EXPECT_EQ(head.status, 404);
  EXPECT_TRUE(head.koerper.empty());
}

TEST_F(Api, AndereMethodenOhneCors) {
  // A browser sends OPTIONS as a preflight before a cross-origin JSON request. If the answer
  // grants nothing, it does not send the real request, so a single access-control header here
  // would weaken the origin rules.
  for (const char* methode : {"OPTIONS", "PUT", "DELETE", "PATCH"}) {
    const auto antwort = senden(port(), std::string(methode) +
                                            " /api/highlights HTTP/1.1\r\nHost: 127.0.0.1:8000\r\n"
                                            "Origin: http://evil.example\r\nAccess-Control-Request-Method: POST\r\n\r\n");
    EXPECT_EQ(antwort.status, 501) << methode;
    // Searching from position 0 tests only the start of the name, so any header of that family is
    // caught, whatever its ending.
    for (const auto& [name, wert] : antwort.kopf) {
      EXPECT_EQ(name.rfind("access-control-", 0), std::string::npos) << methode << ": " << name;
    }
  }
}

// The case holds the complete raw request, because Host, protocol version and header lines are
// themselves what varies.
struct HerkunftFall {
  std::string anfrage;
  int status;
};

TEST_F(Api, HerkunftsregelnUeberDasNetz) {
  // The file must exist, or the permitted cross-site video request would answer 404 instead of
  // 200.
  datei_schreiben(server.ordner().orte().get_videos_dir() / "a.mp4", "0123456789");
  // This holds the last two header lines, the blank line and the body, so it can only be appended
  // to a request that ends right after a header line.
  const std::string json = "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
  // For POST, 403 means the origin rule stopped the request, while 404 or 415 means it got past.
  // /api/update/check passes without a content type and ends in 404; /api/fassungen/x/abbrechen
  // without one is stopped with 403. A request with no Host line is refused as well, even as
  // HTTP/1.0.
  const HerkunftFall faelle[] = {
      {"GET /api/version HTTP/1.1\r\nHost: 127.0.0.1:8000\r\n\r\n", 200},
      {"GET /api/version HTTP/1.1\r\nHost: LOCALHOST:8000\r\n\r\n", 200},
      {"GET /api/version HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nSec-Fetch-Site: cross-site\r\n\r\n", 403},
      {"GET /api/version HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nOrigin: http://localhost:8000\r\n\r\n", 403},
      {"GET /api/version HTTP/1.0\r\n\r\n", 403},
      // Foreign host: pages and videos are refused too; cross-site is fine outside /api/.
      {"GET /index.html HTTP/1.1\r\nHost: evil.example:8000\r\n\r\n", 403},
      {"GET /Videos/a.mp4 HTTP/1.1\r\nHost: localhost.:8000\r\n\r\n", 403},
      {"GET /Videos/a.mp4 HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nSec-Fetch-Site: cross-site\r\n\r\n", 200},
      {"GET /api/version HTTP/1.1\r\nHost: localhost:1234567\r\n\r\n", 403},
      // POST: content type and Origin; an unknown route that passes the rule is 404.
      {"POST /api/highlights HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nContent-Type: application/json; charset=UTF-8\r\n"
       "Content-Length: 2\r\n\r\n{}",
       404},
      {"POST /api/highlights HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}",
       403},
      {"POST /api/highlights HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nOrigin: null\r\n" + json, 403},
      {"POST /api/update/check HTTP/1.1\r\nHost: 127.0.0.1:8000\r\n\r\n", 404},
      {"POST /api/fassungen/x/abbrechen HTTP/1.1\r\nHost: 127.0.0.1:8000\r\n\r\n", 403},
      {"POST /api/musik/eigen HTTP/1.1\r\nHost: 127.0.0.1:8000\r\n" + json, 403},
      // Passes the rule and reaches the import, which wants a file name.
      {"POST /api/musik/eigen HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nContent-Type: application/octet-stream\r\n"
       "Content-Length: 2\r\n\r\nab",
       415},
  };
  for (const auto& fall : faelle) {
    const auto antwort = senden(port(), fall.anfrage);
    EXPECT_EQ(antwort.status, fall.status) << fall.anfrage;
    if (fall.status == 403) {
      EXPECT_EQ(antwort.wert("content-type"), "application/json; charset=utf-8");
      EXPECT_EQ(antwort.koerper, R"({"error":"Nur f\u00fcr die eigene Oberfl\u00e4che."})") << fall.anfrage;
    }
  }
}

TEST_F(Api, VerzeichnisseUmleitungUndListe) {
  // The blank and the angle brackets are there because they need different treatment in a link and
  // in visible text.
  datei_schreiben(server.ordner().orte().get_videos_dir() / "b <x>.mp4", "x");
  const auto umleitung = get(port(), "/Videos?x=1");
  EXPECT_EQ(umleitung.status, 301);
  // The slash goes before the query, which is kept. Without the redirect, relative links in the
  // listing would resolve against the root instead of /Videos/.
  EXPECT_EQ(umleitung.wert("location"), "/Videos/?x=1");
  const auto liste = get(port(), "/Videos/");
  EXPECT_EQ(liste.status, 200);
  // The link target is percent-encoded, with %20 for the blank and %3C and %3E for the brackets.
  // The visible name below uses HTML entities instead, so that <x> is not taken for a tag.
  EXPECT_NE(liste.koerper.find("b%20%3Cx%3E.mp4"), std::string::npos);
  EXPECT_NE(liste.koerper.find("b &lt;x&gt;.mp4"), std::string::npos);
}

// create_server as start-up uses it: binds, serves on a thread, stops.
TEST(CreateServer, BindetBedientUndEndet) {
  // Connection threads may outlive the server object by a moment: the services
  // they use live as long as the process, as in the program.
  static Ordner* ordner = new Ordner();
  datei_schreiben(ordner->programm() / "version.txt", "9.1");
  // Port 0 lets the system choose a free port, so parallel test runs do not collide; the real
  // number is read back through port().
  auto server = server::create_server(ordner->dienste(), 0);
  // This check has to stand before the thread starts: a fatal assertion returns from the test, and
  // destroying a thread that was not joined ends the process.
  ASSERT_NE(server->port(), 0);
  // serve_forever blocks, hence the thread. The lambda holds server by reference, so the join must
  // come before server goes out of scope.
  std::thread faden([&] { server->serve_forever(); });
  const auto antwort = get(server->port(), "/api/version");
  EXPECT_EQ(nlohmann::json::parse(antwort.koerper)["version"], "9.1");
  server->shutdown();
  // The second call must be harmless, as a shutdown may be requested more than once.
  server->shutdown();
  faden.join();
  // The server object still exists here, so the refused connection shows that shutdown itself gave
  // up the port, not the destructor.
  EXPECT_EQ(verbinden(server->port()), -1);

  // The same port a second time while the first still holds it: bind fails.
  auto erster = create_server(ordner->dienste(), 0);
  // erster is bound but not serving, so the port is taken as soon as create_server returns. The
  // failure must arrive as an exception from the call, not later from serve_forever.
  EXPECT_THROW(create_server(ordner->dienste(), erster->port()), std::system_error);
}

}  // namespace
}  // namespace fieldreel::test
