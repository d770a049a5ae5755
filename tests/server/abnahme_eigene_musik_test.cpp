// Importing the user's own music over HTTP, as the interface uploads it, against
// the server that create_server builds: the stored AAC file and its metadata,
// a second upload of the same bytes, the refusals of names, short files and
// files that are no music, and an oversized upload read by curl.

#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "highlight_auftraege.hpp"
#include "common/text.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

// Used both for the hand-built request and for the address given to curl, so the two ways of
// uploading always reach the same route.
constexpr const char* WEG = "/api/musik/eigen";

// Both streams are captured because the tests need both: ffprobe and curl answer on standard
// output, while ffmpeg writes its errors and the volumedetect figures to standard error. The time
// limit keeps a hanging tool from blocking the whole run for longer than a minute.
platform::ProzessErgebnis ausfuehren(std::vector<std::string> argumente) {
  platform::ProzessAuftrag auftrag;
  auftrag.argumente = std::move(argumente);
  auftrag.stdout_ziel = platform::Ausgabe::auffangen;
  auftrag.stderr_ziel = platform::Ausgabe::auffangen;
  auftrag.zeitlimit = std::chrono::minutes(1);
  return platform::prozess_ausfuehren(auftrag);
}

// A tone of dauer_s seconds, in the container the ending of name asks for,
// with a title tag that the import must not carry over.
std::string musik_machen(const fs::path& ordner, const std::string& name, double dauer_s, int frequenz_hz) {
  const fs::path datei = ordner / name;
  const auto ergebnis =
      ausfuehren({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "sine=f=" + std::to_string(frequenz_hz) + ":d=" + zahl_text(dauer_s, 2), "-metadata", "title=Quelle",
                  datei.string()});
  // EXPECT and not ASSERT, since gtest's ASSERT macros only work in functions that return void.
  // After a failure the caller goes on with whatever could be read, or with an empty string if the
  // file cannot be read.
  EXPECT_TRUE(ergebnis.ist_erfolg()) << ergebnis.fehlerausgabe;
  return datei_lesen(datei.string()).value_or("");
}

// The name goes into the header exactly as given, so callers percent-encode it themselves and can
// also send broken encodings on purpose. Content-Length is the byte count of the body, which may
// hold any binary data.
std::string hochladen_anfrage(std::uint16_t port, const std::optional<std::string>& name, const std::string& bytes) {
  std::string kopf = "POST " + std::string(WEG) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(bytes.size()) +
                     "\r\n";
  // Without a name the header line is left out altogether, which is a different case from a header
  // with an empty value.
  if (name) kopf += "X-Dateiname: " + *name + "\r\n";
  return kopf + "\r\n" + bytes;
}

// The top-level box types of an MP4 file, in order.
std::vector<std::string> boxen(const std::string& bytes) {
  // Each box begins with a 4-byte big-endian size, which counts these 4 bytes too, and a 4-byte
  // type. A box starting 00 00 00 20 is 32 bytes long, so the next header is read 32 bytes further
  // on.
  std::vector<std::string> typen;
  std::size_t pos = 0;
  while (pos + 8 <= bytes.size()) {
    std::uint64_t groesse = 0;
    // The cast matters where char is signed: a byte of 0x80 would otherwise widen to a negative
    // number and set all the higher bits of the size.
    for (int i = 0; i < 4; ++i) groesse = (groesse << 8) | static_cast<unsigned char>(bytes[pos + i]);
    typen.push_back(bytes.substr(pos + 4, 4));
    // A size below 8 cannot cover its own header, and 0 would keep the loop at the same place
    // forever. MP4 uses 0 for "up to the end of the file" and 1 for a 64-bit size; for both, the
    // type is recorded and the walk stops there.
    if (groesse < 8) break;
    pos += groesse;
  }
  return typen;
}

// All tests share one server and its store, so imports of earlier tests are still there when a
// later one runs. The tests therefore make tones that differ in pitch or length, which gives each
// its own bytes, and compare the store with an earlier listing instead of expecting it empty.
class AbnahmeEigeneMusik : public AbnahmeSuite {
 protected:
  static void SetUpTestSuite() {
    server_ = new GestarteterServer();
    server_->starten();
    // The source folder lies under the server's own root, so it can only be named once the server
    // object exists.
    quellen_ = new fs::path(server_->ordner().wurzel() / "quellen");
    fs::create_directories(*quellen_);
  }
  static void TearDownTestSuite() {
    delete quellen_;
    // This static function hides the one of the base class, so the base teardown runs only because
    // it is called here.
    AbnahmeSuite::TearDownTestSuite();
  }
  static fs::path ablage() { return server_->ordner().orte().get_musik_eigen_dir(Anlegen::nein); }
  static Antwort hochladen(const std::optional<std::string>& name, const std::string& bytes) {
    return senden(port(), hochladen_anfrage(port(), name, bytes));
  }
  // Names in the store that are no finished import (working files).
  static std::vector<std::string> reste() {
    std::vector<std::string> namen;
    for (const std::string& name : ordner_inhalt(ablage()))
      if (name.find(".teil") != std::string::npos) namen.push_back(name);
    return namen;
  }

  static inline fs::path* quellen_ = nullptr;
};

TEST_F(AbnahmeEigeneMusik, WavWirdAacMitMetadatenUndWirdMitBereichenAusgeliefert) {
  const std::string name = "Mein Lied – Ü.wav";
  // The local file has another name than the upload, so the umlaut, dash and spaces expected in
  // the answer can only have come through the header.
  const std::string bytes = musik_machen(*quellen_, "lied12.wav", 12.0, 440);
  const Antwort antwort = hochladen(prozent_kodiert(name), bytes);
  ASSERT_EQ(antwort.status, 200) << antwort.koerper;
  const json wert = als_json(antwort);
  const std::string sha = wert.value("sha256", "");
  // The hash goes into the file paths and the URL below, so the test stops here if it is not 64
  // lower-case hex digits.
  ASSERT_TRUE(std::regex_match(sha, std::regex("[0-9a-f]{64}"))) << wert.dump();
  EXPECT_EQ(wert["dateiname"], name);
  // An AAC frame holds 1024 samples, 21.3 ms at 48 kHz, so the tolerance leaves room for about two
  // frames.
  EXPECT_NEAR(wert["dauer"].get<double>(), 12.0, 0.05);
  EXPECT_TRUE(wert["lufs"].is_number()) << wert.dump();
  EXPECT_TRUE(wert["true_peak_dbtp"].is_number()) << wert.dump();
  EXPECT_EQ(wert["vorhoeren"], "/EigeneMusik/" + sha + ".m4a");

  const fs::path m4a = ablage() / (sha + ".m4a");
  const auto probe = ausfuehren({"ffprobe", "-v", "error", "-show_entries",
                                 "format=format_name:format_tags:stream=codec_name,sample_rate,channels", "-of", "json",
                                 m4a.string()});
  ASSERT_TRUE(probe.ist_erfolg()) << probe.fehlerausgabe;
  const json bericht = json::parse(probe.ausgabe);
  ASSERT_EQ(bericht["streams"].size(), 1u);
  EXPECT_EQ(bericht["streams"][0]["codec_name"], "aac");
  // ffmpeg's sine source gives mono at 44100 Hz by default, so 48000 and 2 show that the import
  // converts both. ffprobe writes the sample rate as a string but the channel count as a number,
  // hence the different expected types.
  EXPECT_EQ(bericht["streams"][0]["sample_rate"], "48000");
  EXPECT_EQ(bericht["streams"][0]["channels"], 2);
  // Only the file-type box's fields remain: no title, no encoder.
  json tags = bericht["format"].value("tags", json::object());
  for (const char* ftyp : {"major_brand", "minor_version", "compatible_brands"}) tags.erase(ftyp);
  // The title "Quelle" that musik_machen writes into the source would show up here if the import
  // passed it on.
  EXPECT_EQ(tags, json::object());
  const std::string datei = datei_lesen(m4a.string()).value_or("");
  const auto typen = boxen(datei);
  const auto moov = std::find(typen.begin(), typen.end(), "moov");
  const auto mdat = std::find(typen.begin(), typen.end(), "mdat");
  // With the index in front of the sound data, a player can start before it has loaded the whole
  // file.
  ASSERT_NE(moov, typen.end());
  EXPECT_LT(moov, mdat) << "moov must come first";

  // A missing file becomes the text "null", which parses to a JSON null instead of failing as
  // broken JSON.
  const json metadaten = json::parse(datei_lesen((ablage() / (sha + ".json")).string()).value_or("null"));
  EXPECT_EQ(metadaten["format"], "fieldreel-eigene-musik");
  EXPECT_EQ(metadaten["version"], 1);
  EXPECT_EQ(metadaten["sha256"], sha);
  EXPECT_EQ(metadaten["dateiname"], name);
  EXPECT_EQ(metadaten["dauer"], wert["dauer"]);
  // The time must carry a numeric offset: 2026-01-02T09:30:00+01:00 matches, the same time ending
  // in Z does not.
  EXPECT_TRUE(std::regex_match(metadaten.value("erstellt", ""),
                               std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2})")))
      << metadaten.dump();

  // Both ends of an HTTP range are included, so 8-107 is 100 bytes, the same as substr(8, 100).
  const Antwort teil = get(port(), "/EigeneMusik/" + sha + ".m4a", "Range: bytes=8-107\r\n");
  EXPECT_EQ(teil.status, 206);
  EXPECT_EQ(teil.koerper, datei.substr(8, 100));
  EXPECT_EQ(reste(), std::vector<std::string>{});
}

TEST_F(AbnahmeEigeneMusik, GleicheBytesAntwortenMitDemNeuenNamenOhneNeueWandlung) {
  const std::string bytes = musik_machen(*quellen_, "lied_zweimal.wav", 11.0, 550);
  const Antwort erste = hochladen(prozent_kodiert("Erster Name.wav"), bytes);
  ASSERT_EQ(erste.status, 200) << erste.koerper;
  const std::string sha = als_json(erste)["sha256"];
  const fs::path m4a = ablage() / (sha + ".m4a");
  // The modification time is the witness for the reuse: writing the file again would move it, even
  // if the new content were identical.
  const auto gewandelt_um = fs::last_write_time(m4a);

  struct Fall {
    std::string roh;
    std::string anzeige;
  };
  // The second name mixes both kinds of separator. What follows the last one is "  Dritter.wav  ",
  // and without the outer spaces that leaves "Dritter.wav". The first name also shows that the
  // ending may be in capitals.
  const Fall faelle[] = {
      {prozent_kodiert("Zweiter Name.WAV"), "Zweiter Name.WAV"},
      {prozent_kodiert("C:\\Musik\\Alt/  Dritter.wav  "), "Dritter.wav"},
  };
  for (const Fall& fall : faelle) {
    const Antwort wieder = hochladen(fall.roh, bytes);
    ASSERT_EQ(wieder.status, 200) << wieder.koerper;
    // The expected answer is the first one with only the name exchanged, so the hash, length and
    // loudness values must come back unchanged.
    json erwartet = als_json(erste);
    erwartet["dateiname"] = fall.anzeige;
    EXPECT_EQ(als_json(wieder), erwartet);
  }
  EXPECT_EQ(fs::last_write_time(m4a), gewandelt_um) << "the stored import was converted again";
  const json metadaten = json::parse(datei_lesen((ablage() / (sha + ".json")).string()).value_or("null"));
  // The new names appear only in the answers; the stored metadata keeps the name of the first
  // upload.
  EXPECT_EQ(metadaten["dateiname"], "Erster Name.wav");
}

TEST_F(AbnahmeEigeneMusik, AblehnungenLassenNichtsZurueck) {
  const std::string kurz = musik_machen(*quellen_, "kurz.wav", 9.5, 660);
  const std::string flac = musik_machen(*quellen_, "lied.flac", 12.0, 770);
  struct Fall {
    const char* grund;
    std::optional<std::string> name;
    std::string bytes;
    int status;
    const char* text;
    const char* code;
  };
  const char* FORMAT = "Bitte eine MP3-, M4A- oder WAV-Datei wählen.";
  // The name cases reuse the 9.5 s tone, which under a good name gives 422, so their 415 shows
  // that the name is judged before the length. "Musik%5C" decodes to a name ending in a backslash,
  // with nothing after it. 157 letters plus ".wav" make 161 characters.
  const Fall faelle[] = {
      {"9.5 s", "kurz.wav", kurz, 422, "Die Musik ist kürzer als 10 Sekunden.", "musik_eigen_kurz"},
      {"bytes that are no music", "Rauschen.mp3", std::string(4096, 'r'), 422,
       "Die Datei ließ sich nicht als Musik lesen.", "musik_eigen_format"},
      {"FLAC", "lied.flac", flac, 415, FORMAT, "musik_eigen_format"},
      {"no header", std::nullopt, kurz, 415, FORMAT, "musik_eigen_format"},
      {"no valid UTF-8", "Lied%FF.wav", kurz, 415, FORMAT, "musik_eigen_format"},
      {"a line break", "Lied%0A.wav", kurz, 415, FORMAT, "musik_eigen_format"},
      {"only a folder", "Musik%5C", kurz, 415, FORMAT, "musik_eigen_format"},
      {"161 characters", std::string(157, 'a') + ".wav", kurz, 415, FORMAT, "musik_eigen_format"},
  };
  // The listing is taken before the first case and compared after each one, so a leftover is
  // reported with the case that caused it.
  const auto vorher = ordner_inhalt(ablage());
  for (const Fall& fall : faelle) {
    const Antwort antwort = hochladen(fall.name, fall.bytes);
    EXPECT_EQ(antwort.status, fall.status) << fall.grund << ": " << antwort.koerper;
    const json wert = als_json(antwort);
    EXPECT_EQ(wert.value("error", ""), fall.text) << fall.grund;
    EXPECT_EQ(wert.value("fehlerCode", ""), fall.code) << fall.grund;
    EXPECT_EQ(ordner_inhalt(ablage()), vorher) << fall.grund;
  }
}

// A render request names an import by its SHA-256 and a start in the song.
TEST_F(AbnahmeEigeneMusik, RenderAnfragePrueftDieEigeneMusik) {
  const std::string bytes = musik_machen(*quellen_, "lied_render.wav", 12.0, 880);
  const Antwort import = hochladen("Render.wav", bytes);
  ASSERT_EQ(import.status, 200) << import.koerper;
  const std::string sha = als_json(import)["sha256"];
  const double dauer_s = als_json(import)["dauer"];
  datei_schreiben(videos() / "Spiel.mp4", "kein echtes Video: die Musik wird vorher abgelehnt");
  // This choice has no start_s. Each case below changes or adds a single key, so the refusal can
  // be traced to that key.
  const json musik = {{"quelle", "eigen"}, {"sha256", sha}, {"rechte_bestaetigt_am", "2026-01-02T09:30"}};
  struct Fall {
    const char* grund;
    const char* schluessel;
    json wert;
    int status;
    const char* code;
  };
  // For the 12 s tone the refused start is about 11.5 s, inside the song but too near its end. The
  // hash of 64 f's is well formed, so its 404 is about the absent import and not about the
  // spelling.
  const Fall faelle[] = {
      {"start at the length - 0.5 s", "start_s", dauer_s - 0.5, 400, "musik_ungueltig"},
      {"an import that is not there", "sha256", std::string(64, 'f'), 404, "musik_eigen_fehlt"},
  };
  for (const Fall& fall : faelle) {
    json gewaehlt = musik;
    gewaehlt[fall.schluessel] = fall.wert;
    const json anfrage = {{"src", "Spiel.mp4"}, {"markers", json::array()}, {"musik", gewaehlt}};
    const Antwort antwort = post_json(port(), "/api/highlights", anfrage.dump());
    EXPECT_EQ(antwort.status, fall.status) << fall.grund << ": " << antwort.koerper;
    EXPECT_EQ(als_json(antwort).value("fehlerCode", ""), fall.code) << fall.grund;
  }
}

// The level of the result's sound in a narrow band around hz, from von_s to
// bis_s of the video, in dB (ffmpeg's volumedetect mean).
double band_pegel_db(const fs::path& video, int hz, double von_s, double bis_s) {
  // volumedetect reports through ffmpeg's log at info level, so the "error" level used elsewhere
  // would hide the figure. The sound is cut to the time span first and then narrowed to a band 40
  // Hz wide; the null output writes no file.
  const auto ergebnis =
      ausfuehren({"ffmpeg", "-v", "info", "-nostats", "-i", video.string(), "-vn", "-af",
                  "atrim=" + zahl_text(von_s, 2) + ":" + zahl_text(bis_s, 2) + ",bandpass=f=" + std::to_string(hz) +
                      ":width_type=h:w=40,volumedetect",
                  "-f", "null", "-"});
  EXPECT_TRUE(ergebnis.ist_erfolg()) << ergebnis.fehlerausgabe;
  const auto stelle = ergebnis.fehlerausgabe.find("mean_volume:");
  if (stelle == std::string::npos) return -1000.0;
  // 12 is the length of "mean_volume:". stod skips the space after it and stops at the unit, so
  // "mean_volume: -23.4 dB" gives -23.4.
  return std::stod(ergebnis.fehlerausgabe.substr(stelle + 12));
}

// Own music renders through the music pass from its chosen start: the song
// sounds 440 Hz for its first 5 s and 880 Hz after, so a start at 5 s must
// bring only the higher tone, and the video names the music "eigen".
TEST_F(AbnahmeEigeneMusik, EigeneMusikKlingtAbIhremStart) {
  const fs::path lied = *quellen_ / "zwei_toene.wav";
  // The commas inside the expression are escaped because ffmpeg would otherwise read them as
  // separators between filters. The 14 s leave 9 s of the higher tone after the start at 5 s.
  const auto gemacht = ausfuehren({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "aevalsrc=0.5*sin(2*PI*if(lt(t\\,5)\\,440\\,880)*t):s=48000:d=14",
                                   lied.string()});
  ASSERT_TRUE(gemacht.ist_erfolg()) << gemacht.fehlerausgabe;
  const Antwort import = hochladen("Zwei Töne.wav", datei_lesen(lied.string()).value_or(""));
  ASSERT_EQ(import.status, 200) << import.koerper;
  // The video's own sound is at 100 Hz, far from the two bands measured below, so it cannot pass
  // for either tone of the song.
  mp4_machen(videos() / "Spiel_Musik.mp4", "testsrc2=size=320x180:rate=25:duration=12", "sine=f=100:duration=12");

  const json anfrage = {{"src", "Spiel_Musik.mp4"},
                        {"settings", {{"showLogos", false}}},
                        {"markers", json::array({marker("chance", 1.0, 9.0)})},
                        {"musik",
                         {{"quelle", "eigen"},
                          {"sha256", als_json(import)["sha256"]},
                          {"rechte_bestaetigt_am", "2026-01-02T09:30"},
                          {"start_s", 5}}}};
  const std::string id = einreichen(port(), anfrage);
  ASSERT_FALSE(id.empty());
  const Verlauf verlauf = verfolgen(port(), id);
  ASSERT_EQ(verlauf.ende["status"], "done") << verlauf.ende.dump();
  const fs::path video = server_->ordner().orte().get_highlights_dir() / fs::path(verlauf.ende["resultFile"].get<std::string>()).filename();

  const auto tags = ausfuehren({"ffprobe", "-v", "error", "-show_entries", "format_tags=description", "-of",
                                "default=nw=1:nk=1", video.string()});
  // The output options drop the wrapper and the key, so only the value and a line break are left
  // to compare.
  EXPECT_EQ(tags.ausgabe, "fieldreel-musik:eigen\n");
  const double hoch_db = band_pegel_db(video, 880, 1.0, 4.0);
  const double tief_db = band_pegel_db(video, 440, 1.0, 4.0);
  // Both bands are measured over the same span, so the overall volume of the render does not
  // matter. 20 dB is a factor of ten in amplitude.
  EXPECT_GT(hoch_db, tief_db + 20.0) << "880 Hz " << hoch_db << " dB, 440 Hz " << tief_db << " dB";
}

// curl sends the whole body (no "Expect: 100-continue" wait) and must still
// read the refusal.
TEST_F(AbnahmeEigeneMusik, UebergrosseDateiLiestCurlAls413) {
  const fs::path gross = *quellen_ / "gross.mp3";
  duenne_datei(gross, 51ULL * 1024 * 1024, 0, "");
  const fs::path antwort_datei = *quellen_ / "antwort.json";
  const std::string adresse = "http://127.0.0.1:" + std::to_string(port()) + WEG;
  struct Fall {
    const char* grund;
    std::vector<std::string> kopf;
    const char* status;
    const char* text;
  };
  // The second case sends the same oversized file, so its 403 shows that the content type is
  // refused before the size counts.
  const Fall faelle[] = {
      {"above 50 MiB", {"Content-Type: application/octet-stream"}, "413", "Die Musikdatei ist größer als 50 MB."},
      {"JSON content type", {"Content-Type: application/json"}, "403", "Nur für die eigene Oberfläche."},
  };
  for (const Fall& fall : faelle) {
    // The body goes to a file and only the status code to standard output, so the output can be
    // compared as a whole. "Expect:" with no value removes the header curl may add to large
    // uploads, and the content type comes from each case because --data-binary would set a form
    // type.
    std::vector<std::string> argumente = {"curl", "-s", "-o", antwort_datei.string(), "-w", "%{http_code}",
                                          "-H", "Expect:", "-H", "X-Dateiname: gross.mp3", "--data-binary",
                                          "@" + gross.string()};
    for (const std::string& zeile : fall.kopf) {
      argumente.push_back("-H");
      argumente.push_back(zeile);
    }
    argumente.push_back(adresse);
    const auto ergebnis = ausfuehren(argumente);
    // curl ends with another code if the connection breaks before it has an answer, so 0 shows
    // that the refusal got through.
    EXPECT_EQ(ergebnis.exit_code, 0) << fall.grund << ": " << ergebnis.fehlerausgabe;
    EXPECT_EQ(ergebnis.ausgabe, fall.status) << fall.grund;
    const json wert = json::parse(datei_lesen(antwort_datei.string()).value_or(""), nullptr, false);
    EXPECT_EQ(wert.value("error", ""), fall.text) << fall.grund;
  }
}

}  // namespace
}  // namespace fieldreel::test
