// Images from addresses against a real HTTPS server (test CA) on global
// addresses of the loopback interface of a private network namespace: the
// resolver is injected, so the names are the test's, but every connection,
// TLS handshake and redirect is real. Run by ctest inside "unshare -n" after
// the interface is set up (see CMakeLists.txt); skipped anywhere else.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "common/base64.hpp"
#include "ffmpeg/clips.hpp"
#include "common/text.hpp"
#include "falscher_speicher.hpp"
#include "library/abruf_optionen.hpp"
#include "library/bild_adresse.hpp"

namespace fieldreel::test {
namespace {

using library::BildCode;

// Counts as a public address, so the address check lets it through although it sits on the
// loopback interface of the namespace.
constexpr const char* SERVER_IP = "1.2.3.4";
constexpr const char* TOTE_IP = "1.2.3.5";  // on the interface, nobody listens

std::string png_bytes() {
  // A static initialiser runs ffmpeg once per process; later calls return the same bytes, which
  // lets tests compare a download with a fresh call.
  static const std::string png = [] {
    const auto ziel = testclips::ordner() / "wappen.png";
    testclips::erzeugen({"-f", "lavfi", "-i", "color=c=red:s=32x32", "-frames:v", "1", ziel.string()});
    return datei_lesen(ziel.string()).value_or("");
  }();
  return png;
}

SpeicherAntwort ganz(std::string koerper) { return SpeicherAntwort{200, std::move(koerper)}; }
// The target goes into the Location header unchanged, so it may be a full address, a path or a
// relative name.
SpeicherAntwort weiter(const std::string& ziel) { return SpeicherAntwort{302, "", {{"Location", ziel}}}; }

std::string adresse(const std::string& pfad) { return std::string("https://") + BILD_HOST + pfad; }

// Each test starts its own server and reaches it through an injected resolver. Answers must be
// registered before holen is called; afterwards the server's request list tells what really
// arrived.
class BildNetz : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also skips the test body, so no test sees the server pointer while it is
    // still null.
    if (std::getenv("FIELDREEL_TEST_NETZRAUM") == nullptr) GTEST_SKIP() << "needs the private network of ctest";
    // The port has to be 443, since image addresses with another port are refused before any
    // connection.
    server_ = std::make_unique<FalscherSpeicher>(1.0, SpeicherOrt{SERVER_IP, 443});
    // Without the test CA the client would reject the server's certificate during the handshake.
    optionen_.zugang.ca_datei = server_->ca_datei();
    // Records each name it is asked for and reads adressen_ at the time of the call, so a test can
    // still change the addresses after SetUp. An unknown name resolves to nothing.
    optionen_.aufloeser = [this](const std::string& host) {
      gefragt_.push_back(host);
      return host == BILD_HOST || host == BILD_HOST_IDN ? adressen_ : std::vector<std::string>{};
    };
  }
  library::BildErgebnis holen(const std::string& url) { return library::bild_von_adresse(url, optionen_); }

  std::unique_ptr<FalscherSpeicher> server_;
  std::vector<std::string> adressen_{SERVER_IP};
  std::vector<std::string> gefragt_;
  library::BildOptionen optionen_;
};

TEST_F(BildNetz, PngGibtTypUndDatenadresse) {
  server_->antworten("/wappen.png", {ganz(png_bytes())});
  library::AbrufOptionen abruf;
  abruf.bild = optionen_;
  // Goes through the handler with a JSON body, unlike the tests that call holen.
  const HandlerAntwort antwort = library::bild_von_adresse_antwort({{"url", adresse("/wappen.png?v=2")}}, abruf);
  ASSERT_EQ(antwort.status, 200) << antwort.koerper.dump();
  EXPECT_EQ(antwort.koerper.value("typ", ""), "image/png");
  const std::string daten = antwort.koerper.value("dataUrl", "");
  const std::string anfang = "data:image/png;base64,";
  ASSERT_TRUE(daten.starts_with(anfang)) << daten.substr(0, 40);
  // Strict decoding must give back the exact image, which also rules out stray characters in the
  // data address.
  EXPECT_EQ(base64_lesen(std::string_view(daten).substr(anfang.size()), Base64Art::streng), png_bytes());
  ASSERT_EQ(server_->anfragen().size(), 1u);
  EXPECT_EQ(server_->anfragen()[0].ziel, "/wappen.png?v=2");
}

TEST_F(BildNetz, ProxyDerUmgebungWirdNichtBenutzt) {
  // A proxy would resolve the name on its own, past the check; none listens here.
  ::setenv("https_proxy", "http://127.0.0.1:9", 1);
  ::setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1);
  server_->antworten("/wappen.png", {ganz(png_bytes())});
  const auto ergebnis = holen(adresse("/wappen.png"));
  ::unsetenv("https_proxy");
  ::unsetenv("HTTPS_PROXY");
  // The proxy variables are already removed here, so a failed check cannot leave them set for
  // later tests.
  EXPECT_FALSE(ergebnis.fehler.has_value());
  EXPECT_EQ(server_->anfragen().size(), 1u);
}

// The server keeps the connection open after the body. A client that waited for the close would
// hang or fail, so it has to stop at the announced length or at the last chunk.
TEST_F(BildNetz, KoerperEndetAnLaengeOderLetztemStueckBeiOffenerVerbindung) {
  for (const auto art : {SpeicherAntwort::Art::ganz, SpeicherAntwort::Art::stueckweise}) {
    SpeicherAntwort offen = ganz(png_bytes());
    offen.art = art;
    offen.offen_halten = true;
    server_->antworten("/offen.png", {offen});
    const auto ergebnis = holen(adresse("/offen.png"));
    EXPECT_FALSE(ergebnis.fehler.has_value());
    EXPECT_EQ(ergebnis.bytes, png_bytes());
  }
}

// The capital umlaut and the trailing dot are normalised before the lookup: the resolver is asked
// once, with the ASCII name.
TEST_F(BildNetz, InternationalerNameWirdInAsciiAufgeloestUndGeprueft) {
  server_->antworten("/wappen.png", {ganz(png_bytes())});
  const auto ergebnis = holen("https://BÜCHER.verein.test./wappen.png");
  EXPECT_FALSE(ergebnis.fehler.has_value());
  EXPECT_EQ(gefragt_, std::vector<std::string>{BILD_HOST_IDN});
}

// One private address among the answers rules out the whole name; the public one is not tried
// instead, hence no request at all.
TEST_F(BildNetz, NameMitAuchPrivaterAdresseWirdNichtGeladen) {
  adressen_ = {SERVER_IP, "10.0.0.5"};
  server_->antworten("/wappen.png", {ganz(png_bytes())});
  EXPECT_EQ(holen(adresse("/wappen.png")).fehler, BildCode::adresse);
  EXPECT_EQ(server_->anfragen().size(), 0u);
}

TEST_F(BildNetz, DreiWeiterleitungenGehenEineVierteNicht) {
  // The three redirects use the three forms of a target: a full address, an absolute path, and a
  // name relative to "/c", which leads to "/d".
  server_->antworten("/a", {weiter(adresse("/b"))});
  server_->antworten("/b", {weiter("/c")});
  server_->antworten("/c", {weiter("d")});
  server_->antworten("/d", {ganz(png_bytes())});
  const auto drei = holen(adresse("/a"));
  EXPECT_FALSE(drei.fehler.has_value());
  EXPECT_EQ(drei.typ, "image/png");

  // Now "/d" redirects as well, which makes a fourth step. "/e" holds a good image, so the failure
  // can come only from the limit.
  server_->antworten("/d", {weiter("/e")});
  server_->antworten("/e", {ganz(png_bytes())});
  EXPECT_EQ(holen(adresse("/a")).fehler, BildCode::laden);
  EXPECT_EQ(server_->anfragen("/e").size(), 0u);
}

// A redirect target passes the same address check as the first address, so the error is adresse
// and not laden.
TEST_F(BildNetz, WeiterleitungAufHttpIstEineUngueltigeAdresse) {
  server_->antworten("/a", {weiter(std::string("http://") + BILD_HOST + "/wappen.png")});
  EXPECT_EQ(holen(adresse("/a")).fehler, BildCode::adresse);
}

TEST_F(BildNetz, AngekuendigteDreiMillionenBytesWerdenNichtGelesen) {
  // The body trickles: a client that read it instead of refusing the announced
  // length would take it byte by byte, while the refusal ends the connection at
  // once (loopback buffers could otherwise take all 3 MB before the close).
  SpeicherAntwort gross = ganz(png_bytes() + std::string(3000000 - png_bytes().size(), 'x'));
  gross.art = SpeicherAntwort::Art::tropfen;
  server_->antworten("/gross.png", {gross});
  // The body begins with a real PNG, so the refusal is about the length and not about the format.
  EXPECT_EQ(holen(adresse("/gross.png")).fehler, BildCode::gross);
  // The number of bytes sent is final only after the connections have ended, so this has to come
  // before it is read.
  ASSERT_TRUE(server_->alle_beendet());
  ASSERT_EQ(server_->anfragen().size(), 1u);
  EXPECT_LT(server_->anfragen()[0].gesendet_bytes, 3000000u);
}

TEST_F(BildNetz, InhaltMussEinHarmlosesBildSein) {
  struct Fall {
    const char* grund;
    std::string koerper;
    std::optional<BildCode> erwartet;
  };
  // nullopt in erwartet means that the image is accepted; the one such row is an SVG, hence the
  // fixed type below.
  const std::vector<Fall> faelle = {
      {"an event attribute", "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"alert(1)\"></svg>", BildCode::format},
      {"a reference to another file", "<svg><use href=\"https://anders.test/a.svg#x\"/></svg>", BildCode::format},
      {"references inside the document",
       "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect fill=\"url(#verlauf)\"/><use href=\"#form\"/></svg>",
       std::nullopt},
      {"eleven bytes of a PNG", png_bytes().substr(0, 11), BildCode::format},
  };
  for (const Fall& fall : faelle) {
    server_->antworten("/bild", {ganz(fall.koerper)});
    const auto ergebnis = holen(adresse("/bild"));
    EXPECT_EQ(ergebnis.fehler, fall.erwartet) << fall.grund;
    if (!fall.erwartet) {
      EXPECT_EQ(ergebnis.typ, "image/svg+xml") << fall.grund;
    }
  }
}

// Nobody listens on the first address, so connecting fails there and the client has to move on to
// the next one of the same lookup.
TEST_F(BildNetz, ToteErsteAdresseFuehrtZurZweiten) {
  adressen_ = {TOTE_IP, SERVER_IP};
  server_->antworten("/wappen.png", {ganz(png_bytes())});
  const auto ergebnis = holen(adresse("/wappen.png"));
  EXPECT_FALSE(ergebnis.fehler.has_value());
  EXPECT_EQ(server_->anfragen().size(), 1u);
}

// The addresses that were checked must be the ones connected to. Both servers answer the path with
// the same image, so success alone would prove nothing; the request counts show which server was
// reached.
TEST_F(BildNetz, ZweiteAntwortDesResolversFuehrtNieZumLoopback) {
  FalscherSpeicher innen(1.0, SpeicherOrt{"127.0.0.1", 443});
  innen.antworten("/wappen.png", {ganz(png_bytes())});
  server_->antworten("/wappen.png", {ganz(png_bytes())});
  int lookups = 0;
  // Gives the public address on the first lookup and loopback on any later one, so a second lookup
  // for the connection would end up at innen.
  optionen_.aufloeser = [&](const std::string&) {
    return ++lookups == 1 ? std::vector<std::string>{SERVER_IP} : std::vector<std::string>{"127.0.0.1"};
  };
  const auto ergebnis = holen(adresse("/wappen.png"));
  EXPECT_FALSE(ergebnis.fehler.has_value());
  EXPECT_EQ(server_->anfragen().size(), 1u);
  EXPECT_EQ(innen.anfragen().size(), 0u);
}

}  // namespace
}  // namespace fieldreel::test
