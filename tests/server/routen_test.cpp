// Route handlers as plain functions: route<&f> fills each parameter by its type
// and turns every kind of result into an answer; non-JSON answers (bytes or a
// file with a content type and cache headers) over real sockets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>

#include "server/routen.hpp"
#include "server/routen_adapter.hpp"
#include "testumgebung.hpp"

namespace fieldreel::server {
namespace {

// Handlers of the kinds the subsystems write.
HandlerAntwort mit_koerper(const nlohmann::json& koerper, const Orte& orte) {
  // Answers 201 so that a test can tell the handler's own status from the 200 given to plain JSON
  // results.
  return {201, {{"file", koerper.value("file", "")}, {"videos", orte.get_videos_dir().string()}}};
}

// Returns bare JSON without a status, which the adapter turns into a 200.
nlohmann::json mit_abfrage(const http::Abfrageparameter& parameter, Einstellungen& einstellungen) {
  return {{"file", parameter.wert("file")}, {"einstellung", einstellungen.load_settings().value("x", 0)}};
}

RohAntwort roh_bytes(const http::Abfrageparameter& parameter) {
  return {200, "text/plain; charset=utf-8", "Hallo " + parameter.wert("name"), {{"Cache-Control", "no-cache"}}};
}

// The content is a path here and a string in roh_bytes; that alone decides whether a file is
// streamed or bytes are sent.
RohAntwort roh_datei(const http::Abfrageparameter& parameter, const Orte& orte) {
  return {200, "image/jpeg", orte.get_videos_dir() / parameter.wert("file"), {{"Cache-Control", "max-age=60"}}};
}

// The kind of answer is only known at run time: art=json gives an error as JSON, anything else, a
// missing art included, gives bytes. The explicit length 3 is needed because the data starts with
// a NUL.
RoutenAntwort entweder(const http::Abfrageparameter& parameter) {
  if (parameter.wert("art") == "json") return handler_fehler(404, "Video nicht gefunden: x", "fehlt");
  return RohAntwort{200, "application/octet-stream", std::string("\0\1\2", 3), {}};
}

// Compares addresses, not contents, to prove that a handler gets the very objects of the context
// and no copies.
HandlerAntwort mit_diensten(Kontext& kontext, Dienste& dienste, http::Auslieferungen& auslieferungen) {
  return {200,
          {{"gleicheDienste", &kontext.dienste == &dienste},
           {"gleichesRegister", kontext.auslieferungen.get() == &auslieferungen}}};
}

HandlerAntwort mit_anfrage(http::Anfrage& anfrage) { return {200, {{"peer", anfrage.peer_adresse()}}}; }

// The adapters without a connection.
class RoutenAdapter : public ::testing::Test {
 protected:
  RoutenAntwort rufen(Handler handler, const nlohmann::json& koerper, std::string_view abfrage) {
    const http::Abfrageparameter parameter(abfrage);
    // The request pointer is null, so a handler that takes http::Anfrage&, such as mit_anfrage,
    // cannot be called this way and is tested over a socket instead.
    RoutenAufruf aufruf{nullptr, kontext, koerper, parameter};
    return handler(aufruf);
  }
  test::Ordner ordner;
  // Built from ordner's services, so ordner has to be declared first.
  Kontext kontext{ordner.dienste(), std::make_shared<http::Auslieferungen>(ordner.dienste().belegungen)};
};

TEST_F(RoutenAdapter, ParameterNachTyp) {
  // Body and query both carry a "file". The json parameter has to receive the body's "a.mp4", not
  // "anders".
  const auto koerper = rufen(&route<&mit_koerper>, {{"file", "a.mp4"}}, "file=anders");
  ASSERT_TRUE(std::holds_alternative<Antwort>(koerper));
  EXPECT_EQ(std::get<Antwort>(koerper).status, 201);
  EXPECT_EQ(std::get<Antwort>(koerper).koerper["file"], "a.mp4");
  EXPECT_EQ(std::get<Antwort>(koerper).koerper["videos"], ordner.orte().get_videos_dir().string());

  // Saved through the test's settings object and read through the handler's parameter; the 7
  // instead of the default 0 shows that both reach the same settings.
  ordner.einstellungen().save_settings({{"x", 7}});
  // A "+" in the query stands for a space. The body is null, as for a route without one.
  const auto abfrage = rufen(&route<&mit_abfrage>, nullptr, "file=Spiel+1.mp4");
  ASSERT_TRUE(std::holds_alternative<Antwort>(abfrage));
  EXPECT_EQ(std::get<Antwort>(abfrage).status, 200);
  EXPECT_EQ(std::get<Antwort>(abfrage).koerper, (nlohmann::json{{"file", "Spiel 1.mp4"}, {"einstellung", 7}}));

  const auto dienste = rufen(&route<&mit_diensten>, nullptr, "");
  EXPECT_EQ(std::get<Antwort>(dienste).koerper,
            (nlohmann::json{{"gleicheDienste", true}, {"gleichesRegister", true}}));
}

TEST_F(RoutenAdapter, ErgebnisArten) {
  const auto bytes = rufen(&route<&roh_bytes>, nullptr, "name=Welt");
  ASSERT_TRUE(std::holds_alternative<RohAntwort>(bytes));
  EXPECT_EQ(std::get<std::string>(std::get<RohAntwort>(bytes).inhalt), "Hallo Welt");

  const auto json = rufen(&route<&entweder>, nullptr, "art=json");
  ASSERT_TRUE(std::holds_alternative<Antwort>(json));
  EXPECT_EQ(std::get<Antwort>(json).status, 404);
  EXPECT_EQ(std::get<Antwort>(json).koerper,
            (nlohmann::json{{"error", "Video nicht gefunden: x"}, {"fehlerCode", "fehlt"}}));
  EXPECT_TRUE(std::holds_alternative<RohAntwort>(rufen(&route<&entweder>, nullptr, "")));
}

// The same handlers in a table of their own, over real sockets.
constexpr std::array TEST_ROUTEN = {
    Route{Methode::get, "/t/bytes", "", Koerperart::keiner, &route<&roh_bytes>},
    Route{Methode::get, "/t/datei", "", Koerperart::keiner, &route<&roh_datei>},
    Route{Methode::get, "/t/entweder", "", Koerperart::keiner, &route<&entweder>},
    Route{Methode::get, "/t/abfrage", "", Koerperart::keiner, &route<&mit_abfrage>},
    Route{Methode::get, "/t/anfrage", "", Koerperart::keiner, &route<&mit_anfrage>},
    Route{Methode::post, "/t/koerper", "", Koerperart::json, &route<&mit_koerper>},
};

class RohAntworten : public ::testing::Test {
 protected:
  // The same register goes into the routes' context and into the core. Members are set up in the
  // order of their declaration, so auslieferungen already exists when kern is built from it.
  RohAntworten()
      : kern(ordner.orte(),
             verteiler(TEST_ROUTEN, std::make_shared<Kontext>(Kontext{ordner.dienste(), auslieferungen})),
             http::HttpOptionen{}, auslieferungen) {}
  std::uint16_t port() { return kern.port(); }
  test::Ordner ordner;
  std::shared_ptr<http::Auslieferungen> auslieferungen =
      std::make_shared<http::Auslieferungen>(ordner.dienste().belegungen);
  test::LaufenderKern kern;
};

TEST_F(RohAntworten, BytesMitTypUndKopfzeilen) {
  const auto antwort = test::get(port(), "/t/bytes?name=M%C3%BCller");
  EXPECT_EQ(antwort.status, 200);
  // "ü" takes two bytes, so the body has 13 bytes for 12 characters, and the length header below
  // has to count bytes.
  EXPECT_EQ(antwort.koerper, "Hallo M\xC3\xBCller");
  EXPECT_EQ(antwort.wert("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(antwort.wert("content-length"), std::to_string(antwort.koerper.size()));
  EXPECT_EQ(antwort.wert("cache-control"), "no-cache");

  const auto binaer = test::get(port(), "/t/entweder");
  // The leading NUL has to survive the whole way; handling the content as a C string would leave
  // an empty body.
  EXPECT_EQ(binaer.koerper, std::string("\0\1\2", 3));
  EXPECT_EQ(binaer.wert("content-type"), "application/octet-stream");
  const auto json = test::get(port(), "/t/entweder?art=json");
  EXPECT_EQ(json.status, 404);
  EXPECT_EQ(json.wert("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(nlohmann::json::parse(json.koerper)["fehlerCode"], "fehlt");
}

TEST_F(RohAntworten, DateiWirdGestreamt) {
  // With the markers the file has 4 + 300000 + 2 = 300006 bytes: one full block of 262144 and a
  // partial one of 37862, so both a wrong block border and a lost remainder would show.
  std::string jpeg("\xFF\xD8\xFF\xE0", 4);
  jpeg += std::string(300000, 'j');  // more than one 256 KiB block
  jpeg += "\xFF\xD9";
  test::datei_schreiben(ordner.orte().get_videos_dir() / "vorschau 1.jpg", jpeg);

  const auto antwort = test::get(port(), "/t/datei?file=vorschau+1.jpg");
  EXPECT_EQ(antwort.status, 200);
  EXPECT_EQ(antwort.wert("content-type"), "image/jpeg");
  EXPECT_EQ(antwort.wert("content-length"), std::to_string(jpeg.size()));
  EXPECT_EQ(antwort.wert("cache-control"), "max-age=60");
  EXPECT_FALSE(antwort.hat("accept-ranges"));
  EXPECT_TRUE(antwort.koerper == jpeg) << antwort.koerper.size();
  // The client can have the whole body before the server has cleared its entry. Waiting for quiet
  // first keeps the count of 0 from depending on timing.
  EXPECT_TRUE(kern.warte_bis_ruhig());
  EXPECT_EQ(auslieferungen->anzahl(), 0u);
}

TEST_F(RohAntworten, FehlendeDateiUndOrdnerSind404) {
  // An empty name leaves the path at the videos folder itself, which exists but is no file; it is
  // answered like a missing one.
  for (const char* ziel : {"/t/datei?file=fehlt.jpg", "/t/datei?file="}) {
    const auto antwort = test::get(port(), ziel);
    EXPECT_EQ(antwort.status, 404) << ziel;
    EXPECT_NE(antwort.koerper.find("File not found"), std::string::npos) << ziel;
  }
}

TEST_F(RohAntworten, JsonRoutenUndAnfrage) {
  // The query is split before it is decoded, so "%26" becomes part of the name instead of starting
  // a new parameter. Of two equal names the first one counts.
  const auto abfrage = test::get(port(), "/t/abfrage?file=a%26b.mp4&file=zweit.mp4");
  EXPECT_EQ(nlohmann::json::parse(abfrage.koerper)["file"], "a&b.mp4");
  EXPECT_EQ(nlohmann::json::parse(test::get(port(), "/t/anfrage").koerper)["peer"], "127.0.0.1");

  const std::string body = R"({"file":"x.mp4"})";
  const auto post = test::senden(port(), "POST /t/koerper HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(post.status, 201);
  EXPECT_EQ(nlohmann::json::parse(post.koerper)["file"], "x.mp4");
  // Valid JSON, yet refused: mit_koerper looks up a key and needs an object, so a list gets the
  // same 400 as broken JSON. The length 6 is that of "[1, 2]".
  const auto liste = test::senden(port(), "POST /t/koerper HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                          "Content-Length: 6\r\n\r\n[1, 2]");
  EXPECT_EQ(liste.status, 400);
  EXPECT_EQ(liste.koerper, R"({"error":"Ung\u00fcltiges JSON."})");
}

}  // namespace
}  // namespace fieldreel::server
