// Images as the interface asks for them, over HTTP against the server that
// create_server builds: addresses that are not public https are refused before
// any connection, and photos and sponsor logos come from a stand-in object
// store into the caches, whole or not at all.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "ffmpeg/clips.hpp"
#include "common/host_endung.hpp"
#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "falscher_speicher.hpp"
#include "library/bild_caches.hpp"
#include "platform/datei.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

// Written in capitals on purpose of the checks: foto_pfad() and logo_pfad() expect folder and file
// names in lower case, so an id used as it was sent would miss the expected path on a
// case-sensitive disk.
constexpr const char* SPIEL = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
constexpr const char* FOTO = "11111111-2222-3333-4444-555555555555";
constexpr const char* SPONSOR = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

// A picture made by ffmpeg: groesse as "WxH", endung "png" or "jpg".
std::string bild(const std::string& groesse, const std::string& endung) {
  // The file name holds size and extension, such as bild_640x80.png, so ffmpeg runs only when that
  // picture is not there yet. If the file cannot be read, the result is an empty string.
  const fs::path ziel = testclips::ordner() / ("bild_" + groesse + "." + endung);
  if (!fs::exists(ziel))
    testclips::erzeugen({"-f", "lavfi", "-i", "testsrc=size=" + groesse, "-frames:v", "1", ziel.string()});
  return datei_lesen(ziel.string()).value_or("");
}

SpeicherAntwort ganz(std::string koerper) { return SpeicherAntwort{200, std::move(koerper)}; }

// A file's modification time moved tage days into the past.
void altern(const fs::path& pfad, int tage) {
  // Reads the times first and writes them back with just the modification time changed. The
  // platform calls return an error that is false on success, hence ASSERT_FALSE. A failing ASSERT
  // leaves only this helper; the calling test runs on and is marked as failed.
  platform::Dateizeiten zeiten;
  ASSERT_FALSE(platform::lies_dateizeiten(pfad, zeiten));
  zeiten.aenderung = std::chrono::system_clock::now() - std::chrono::hours(24 * tage);
  ASSERT_FALSE(platform::setze_dateizeiten(pfad, zeiten));
}

// Searches the subfolders as well, because photos lie in one folder per game. The error code makes
// a folder that does not exist give an empty list instead of an exception, so "nothing was ever
// stored" also counts as no partial file.
std::vector<std::string> teildateien(const fs::path& ordner) {
  std::vector<std::string> teile;
  std::error_code fehler;
  for (const auto& e : fs::recursive_directory_iterator(ordner, fehler))
    if (e.path().filename().string().ends_with(".teil")) teile.push_back(e.path().string());
  return teile;
}

TEST(AbnahmeBildAdresse, NichtOeffentlicheAdressenGeben400) {
  GestarteterServer server;
  server.starten();
  struct Fall {
    const char* grund;
    std::string url;
  };
  const std::vector<Fall> faelle = {
      {"plain http", "http://bilder.verein.test/wappen.png"},
      {"a user name", "https://ich@bilder.verein.test/wappen.png"},
      {"another port", "https://bilder.verein.test:8443/wappen.png"},
      {"a space", "https://bilder.verein.test/mein wappen.png"},
      {"the local name", "https://localhost/wappen.png"},
      {"loopback", "https://127.0.0.1/wappen.png"},
      {"IPv6 loopback", "https://[::1]/wappen.png"},
      {"loopback mapped into IPv6", "https://[::ffff:127.0.0.1]/wappen.png"},
      {"a private address", "https://10.0.0.5/wappen.png"},
      {"the cloud metadata address", "https://169.254.169.254/latest/meta-data"},
      {"multicast", "https://224.0.0.1/wappen.png"},
      {"no address at all", ""},
  };
  for (const Fall& fall : faelle) {
    const Antwort antwort = post_json(server.port(), "/api/bild/von_adresse", json{{"url", fall.url}}.dump());
    EXPECT_EQ(antwort.status, 400) << fall.grund << ": " << antwort.koerper;
    EXPECT_EQ(als_json(antwort).value("fehlerCode", ""), "bild_adresse") << fall.grund;
  }
  // A body without "url" is refused like the empty address in the table.
  EXPECT_EQ(post_json(server.port(), "/api/bild/von_adresse", "{}").status, 400);
}

// A server whose photo and logo downloads reach the stand-in store.
class AbnahmeBildCaches : public ::testing::Test {
 protected:
  AbnahmeBildCaches() : server_(optionen(speicher_)) {
    server_.ordner().einstellungen().save_settings(json{{EINSTELLUNG_HOST_ENDUNG, STORE_ENDUNG}});
    server_.starten();
  }
  static server::DienstOptionen optionen(const FalscherSpeicher& speicher) {
    server::DienstOptionen o;
    o.abruf.speicher = speicher.zugang();
    return o;
  }
  Antwort fotos(const json& liste) {
    return post_json(server_.port(), "/api/fotos/bereitlegen", json{{"spielId", SPIEL}, {"fotos", liste}}.dump());
  }
  // With a null url the field is left out altogether, which asks for the cached logo without
  // offering a place to load it from.
  Antwort logo(const json& url) {
    json koerper{{"sponsorId", SPONSOR}};
    if (!url.is_null()) koerper["url"] = url;
    return post_json(server_.port(), "/api/sponsoren/bereitlegen", koerper.dump());
  }
  fs::path foto_pfad() const { return server_orte().get_fotos_dir() / klein(SPIEL) / (klein(FOTO) + ".jpg"); }
  fs::path logo_pfad() const { return server_orte().get_sponsoren_dir() / (klein(SPONSOR) + ".png"); }
  // The cast lets the const path helpers call ordner() on a non-const server. It is allowed
  // because server_ itself is not declared const.
  const Orte& server_orte() const { return const_cast<GestarteterServer&>(server_).ordner().orte(); }

  // Must be declared before server_: members are built in this order, and the server's options
  // already need the store's access data. On the way out the server goes first, while the store it
  // may still be reading from is alive.
  FalscherSpeicher speicher_;
  GestarteterServer server_;
};

TEST_F(AbnahmeBildCaches, FotoUeber30MiBGibt502OhneTeildatei) {
  // Begins with the bytes of a JPEG, so that the size is what fails: 31 MiB and 3 bytes against a
  // limit of 30 MiB. The store is set up by path alone; the query with the signature belongs to
  // the request.
  speicher_.antworten("/gross.jpg", {ganz(std::string("\xFF\xD8\xFF", 3) + std::string(31 * 1024 * 1024, 'j'))});
  const Antwort antwort = fotos(json::array({{{"id", FOTO}, {"url", FalscherSpeicher::url("/gross.jpg?sig=1")}}}));
  EXPECT_EQ(antwort.status, 502) << antwort.koerper;
  EXPECT_EQ(als_json(antwort).value("fehlerCode", ""), "foto_laden");
  EXPECT_EQ(als_json(antwort).value("foto", ""), FOTO);
  EXPECT_FALSE(fs::exists(foto_pfad()));
  EXPECT_TRUE(speicher_.alle_beendet());
  EXPECT_EQ(teildateien(server_orte().get_fotos_dir()), std::vector<std::string>{});
}

TEST_F(AbnahmeBildCaches, ZweiGleichzeitigeAnfragenEinesFotosGebenBeideDieGanzeDatei) {
  // The padding makes the body some 400000 bytes longer than the picture, so two downloads writing
  // into the same file would have much to mix up. The comparison at the end covers every byte.
  const std::string jpeg = bild("320x240", "jpg") + std::string(400000, 'p');
  SpeicherAntwort gehalten = ganz(jpeg);
  gehalten.art = SpeicherAntwort::Art::zurueckhalten;
  speicher_.antworten("/foto.jpg", {gehalten});
  const json liste = json::array({{{"id", FOTO}, {"url", FalscherSpeicher::url("/foto.jpg?sig=2")}}});
  auto erste = std::async(std::launch::async, [&] { return fotos(liste); });
  auto zweite = std::async(std::launch::async, [&] { return fotos(liste); });
  // Both requests wait at the store before either body is sent.
  for (int i = 0; i < 400 && speicher_.anfragen("/foto.jpg").size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // The loop waits at most 400 times 25 ms, that is 10 s. Two requests at the store show that the
  // second one did not wait for the first but loads the photo itself, so both write the same
  // target at about the same time.
  ASSERT_EQ(speicher_.anfragen("/foto.jpg").size(), 2u);
  speicher_.loslassen();
  const Antwort a = erste.get();
  const Antwort b = zweite.get();
  EXPECT_EQ(a.status, 200) << a.koerper;
  EXPECT_EQ(b.status, 200) << b.koerper;
  EXPECT_EQ(als_json(a)["pfade"].value(FOTO, ""), foto_pfad().string());
  EXPECT_EQ(datei_lesen(foto_pfad().string()).value_or(""), jpeg);
  EXPECT_EQ(teildateien(server_orte().get_fotos_dir()), std::vector<std::string>{});
}

TEST_F(AbnahmeBildCaches, GespeichertesFotoWirdNichtNeuGeladenUndBekommtNeueZeit) {
  const std::string jpeg = bild("320x240", "jpg");
  speicher_.antworten("/foto.jpg", {ganz(jpeg)});
  const json liste = json::array({{{"id", FOTO}, {"url", FalscherSpeicher::url("/foto.jpg?sig=3")}}});
  ASSERT_EQ(fotos(liste).status, 200);
  // Ten days old is still fresh enough to be used, but far enough back for the renewed time to be
  // told from the old one.
  altern(foto_pfad(), 10);
  const Antwort zweite = fotos(liste);
  EXPECT_EQ(zweite.status, 200) << zweite.koerper;
  EXPECT_EQ(speicher_.anfragen("/foto.jpg").size(), 1u);
  platform::Dateizeiten zeiten;
  ASSERT_FALSE(platform::lies_dateizeiten(foto_pfad(), zeiten));
  // Using a photo renews its time. The clean-up at the start goes by that time, so a photo in use
  // is not removed 30 days after its download.
  EXPECT_GT(zeiten.aenderung, std::chrono::system_clock::now() - std::chrono::hours(1));
}

TEST_F(AbnahmeBildCaches, FotoAdresseAusserhalbDesSpeichersWirdVorJedemAbrufAbgelehnt) {
  speicher_.antworten("/foto.jpg", {ganz(bild("320x240", "jpg"))});
  // The first photo is fine and only the second has a foreign host. As the store must not see a
  // single request, the addresses have to be checked as a whole before the first download begins.
  const json liste = json::array({{{"id", FOTO}, {"url", FalscherSpeicher::url("/foto.jpg?sig=4")}},
                                  {{"id", SPONSOR}, {"url", "https://bösespeicher.test/foto.jpg"}}});
  const Antwort antwort = fotos(liste);
  EXPECT_EQ(antwort.status, 400) << antwort.koerper;
  EXPECT_EQ(als_json(antwort).value("fehlerCode", ""), "foto_adresse");
  EXPECT_EQ(speicher_.anfragen().size(), 0u);
}

TEST_F(AbnahmeBildCaches, LogoKoerperEndetAnLaengeOderLetztemStueck) {
  const std::string png = bild("640x80", "png");
  for (const auto art : {SpeicherAntwort::Art::ganz, SpeicherAntwort::Art::stueckweise}) {
    SpeicherAntwort offen = ganz(png);
    offen.art = art;
    // The store keeps the connection open after the body. The reader must therefore stop at the
    // announced length or at the last chunk; one that waited for the connection to close would
    // hang until its time limit.
    offen.offen_halten = true;
    speicher_.antworten("/logo.png", {offen});
    const Antwort antwort = logo(FalscherSpeicher::url("/logo.png?sig=5"));
    ASSERT_EQ(antwort.status, 200) << antwort.koerper;
    // The default is the wrong answer on purpose of the check: if the field were missing, value()
    // would return true and the test would fail.
    EXPECT_FALSE(als_json(antwort).value("ausCache", true));
    EXPECT_EQ(datei_lesen(logo_pfad().string()).value_or(""), png);
    // Removed so that the second round cannot find the first round's file and pass without having
    // stored anything.
    fs::remove(logo_pfad());
  }
}

TEST_F(AbnahmeBildCaches, LogoAusDemCacheNurBis30Tage) {
  speicher_.antworten("/logo.png", {ganz(bild("640x80", "png"))});
  ASSERT_EQ(logo(FalscherSpeicher::url("/logo.png?sig=6")).status, 200);
  // 29 and 31 days lie on either side of the limit of 30, one day away from it, so the seconds the
  // test takes do not matter.
  altern(logo_pfad(), 29);
  const Antwort frisch = logo(json());
  EXPECT_EQ(frisch.status, 200) << frisch.koerper;
  EXPECT_TRUE(als_json(frisch).value("ausCache", false));
  EXPECT_TRUE(als_json(frisch).value("dataUrl", "").starts_with("data:image/png;base64,iVBORw0KGgo"));
  altern(logo_pfad(), 31);
  const Antwort alt = logo(json());
  // The file is still on the disk, but too old to be used, and without an address there is nothing
  // to load: the answer is 404 and not a failed download.
  EXPECT_EQ(alt.status, 404) << alt.koerper;
  EXPECT_EQ(als_json(alt).value("fehlerCode", ""), "sponsor_logo_fehlt");
}

TEST_F(AbnahmeBildCaches, LogoBreiterAls4096PixelGibt422) {
  speicher_.antworten("/breit.png", {ganz(bild("5000x100", "png"))});
  const Antwort antwort = logo(FalscherSpeicher::url("/breit.png?sig=7"));
  // The download itself succeeds, so this is 422 for the content and not 502. The height of 100 is
  // harmless; the width of 5000 alone decides.
  EXPECT_EQ(antwort.status, 422) << antwort.koerper;
  EXPECT_EQ(als_json(antwort).value("fehlerCode", ""), "sponsor_logo_format");
  EXPECT_FALSE(fs::exists(logo_pfad()));
}

TEST_F(AbnahmeBildCaches, GescheitertesLogoFaelltAufFrischeKopieZurueck) {
  speicher_.antworten("/logo.png", {ganz(bild("640x80", "png")), SpeicherAntwort{503, "weg"}});
  ASSERT_EQ(logo(FalscherSpeicher::url("/logo.png?sig=8")).status, 200);
  // The store now answers 503. The copy from the first call is seconds old, so it is sent with
  // status 200, and only ausCache tells the caller that the load failed.
  const Antwort zweite = logo(FalscherSpeicher::url("/logo.png?sig=8"));
  EXPECT_EQ(zweite.status, 200) << zweite.koerper;
  EXPECT_TRUE(als_json(zweite).value("ausCache", false));
  fs::remove(logo_pfad());
  // With the copy gone there is nothing to fall back on, and the same failure reaches the caller
  // as 502.
  const Antwort ohne = logo(FalscherSpeicher::url("/logo.png?sig=8"));
  EXPECT_EQ(ohne.status, 502) << ohne.koerper;
  EXPECT_EQ(als_json(ohne).value("fehlerCode", ""), "sponsor_logo_laden");
}

TEST(AbnahmeBildStart, StartRaeumtAlteFotosUndLogosAuf) {
  GestarteterServer server;
  const fs::path fotos = server.ordner().orte().get_fotos_dir() / klein(SPIEL);
  const fs::path sponsoren = server.ordner().orte().get_sponsoren_dir();
  fs::create_directories(fotos);
  datei_schreiben(fotos / "alt.jpg", "x");
  datei_schreiben(sponsoren / "alt.png", "x");
  datei_schreiben(sponsoren / "neu.png", "x");
  altern(fotos / "alt.jpg", 31);
  altern(sponsoren / "alt.png", 31);
  // The files are placed and aged before the start, because that is when the clean-up runs. The
  // game's folder goes together with its last photo, while the sponsor folder stays with its fresh
  // logo.
  server.starten();
  EXPECT_FALSE(fs::exists(fotos));
  EXPECT_EQ(ordner_inhalt(sponsoren), std::set<std::string>{"neu.png"});
}

// Failed photo and logo loads are logged with the id, the host and the kind of
// failure; the signed address never reaches the log.
class AbnahmeBildProtokollDeathTest : public ::testing::Test {};

TEST_F(AbnahmeBildProtokollDeathTest, ProtokollNenntHostUndArtNieDieAdresse) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const fs::path wurzel = testclips::ordner() / "bild_protokoll";
  for (const char* teil : {"programm", "home", "lokal"}) fs::create_directories(wurzel / teil);
  const Orte orte(wurzel / "programm", wurzel / "home", Bauart::gepackt, XdgOrdner{.zustand = wurzel / "lokal"});
  const std::string geheim = std::string("?") + TEST_SIGNATUR;
  // The log is set up in a child process, so it does not affect the other tests. Exit code 2 means
  // the log could not be opened. _exit runs no destructors, so protokoll_beenden() has to come
  // before it. The results of the two calls are ignored; what counts is the log the parent reads
  // afterwards.
  EXPECT_EXIT(
      {
        if (!protokoll_einrichten(orte)) ::_exit(2);
        FalscherSpeicher speicher;
        speicher.antworten("/foto.jpg", {SpeicherAntwort{403, "nein"}});
        speicher.antworten("/logo.png", {ganz("kein png, nur text")});
        Einstellungen einstellungen(wurzel / "einstellungen.json");
        einstellungen.save_settings(json{{EINSTELLUNG_HOST_ENDUNG, STORE_ENDUNG}});
        library::AbrufOptionen abruf;
        abruf.speicher = speicher.zugang();
        library::fotos_bereitlegen(
            json{{"spielId", SPIEL}, {"fotos", {{{"id", FOTO}, {"url", FalscherSpeicher::url("/foto.jpg" + geheim)}}}}},
            orte, einstellungen, abruf);
        library::sponsor_logo_bereitlegen(
            json{{"sponsorId", SPONSOR}, {"url", FalscherSpeicher::url("/logo.png" + geheim)}}, orte, einstellungen,
            abruf);
        protokoll_beenden();
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // A missing log becomes an empty text. The two searches for the expected lines then fail, so the
  // searches for forbidden text below cannot pass the test on their own.
  const std::string log = datei_lesen((wurzel / "lokal" / "Fieldreel" / "protokoll.txt").string()).value_or("");
  EXPECT_NE(log.find(std::string("Foto ") + FOTO + " von " + STORE_HOST + " nicht geladen: Netz: HTTP 403"),
            std::string::npos)
      << log;
  // The store answered this request with 200, so the failure is one of content ("Inhalt"), whereas
  // the 403 for the photo is one of the network ("Netz").
  EXPECT_NE(log.find(std::string("Sponsor-Logo ") + SPONSOR + " von " + STORE_HOST + " nicht geladen: Inhalt: kein PNG"),
            std::string::npos)
      << log;
  // Means something only as long as TEST_SIGNATUR contains this word; whoever changes the constant
  // must change the search too.
  EXPECT_EQ(log.find("geheim"), std::string::npos) << log;
  EXPECT_EQ(log.find("/foto.jpg"), std::string::npos) << log;
  EXPECT_EQ(log.find("/logo.png"), std::string::npos) << log;
}

}  // namespace
}  // namespace fieldreel::test
