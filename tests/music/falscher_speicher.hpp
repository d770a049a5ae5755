#pragma once
// A stand-in for the object store that library music, photos and logos come
// from, and for a web server that images are fetched from: HTTPS on loopback
// (or an address and port given, in a private network namespace) with a
// certificate from a test CA made when the store starts (never written into
// the repository), valid for STORE_HOST and the BILD_HOSTS. The loader trusts
// it only through the options it hands out: that CA as the only trusted one,
// and the store's host (under STORE_ENDUNG) mapped to its port via libcurl's
// CONNECT_TO.
//
// Each path gets a scripted list of answers, one per request (the last one
// repeats; a path without a script answers 404). Every request is recorded
// with its time and how many body bytes it was sent. Thread-safe; one thread
// per connection; the destructor ends them all.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "music/musik_laden.hpp"

namespace fieldreel::test {

// The host suffix the tests allow, and the store's host under it.
inline constexpr const char* STORE_ENDUNG = "speicher.test";
inline constexpr const char* STORE_HOST = "konto.speicher.test";
// Hosts of images from addresses: a plain one, and "bücher.verein.test" in its ASCII form.
inline constexpr const char* BILD_HOST = "bilder.verein.test";
inline constexpr const char* BILD_HOST_IDN = "xn--bcher-kva.verein.test";

// Where the store listens; port 0 picks a free one.
struct SpeicherOrt {
  std::string adresse = "127.0.0.1";
  std::uint16_t port = 0;
};

struct SpeicherAntwort {
  enum class Art {
    ganz,          // the whole body
    abgeschnitten, // announces the whole body, sends abgeschnitten_nach bytes, closes
    tropfen,       // one byte per scaled second until the client gives up
    zurueckhalten, // the whole body once the test calls loslassen()
    stueckweise,   // the whole body in chunks of 1000 bytes (Transfer-Encoding: chunked)
  };
  int status = 200;
  std::string koerper;
  std::vector<std::pair<std::string, std::string>> kopf;  // further header lines
  Art art = Art::ganz;
  std::size_t abgeschnitten_nach = 0;
  // Keeps the connection open after the answer until the client closes it, so
  // only Content-Length or the last chunk can tell the client the body ended.
  bool offen_halten = false;
};

struct SpeicherAnfrage {
  std::string pfad;   // without the query
  std::string ziel;   // as requested, with the query
  std::chrono::steady_clock::time_point zeit;
  std::size_t gesendet_bytes = 0;  // body bytes written before the connection ended
  bool beendet = false;            // the connection has ended (gesendet_bytes is final)
};

class FalscherSpeicher {
 public:
  // zeitfaktor: scales the trickle (and goes into lade_optionen).
  explicit FalscherSpeicher(double zeitfaktor = 1.0, SpeicherOrt ort = {});
  ~FalscherSpeicher();
  FalscherSpeicher(const FalscherSpeicher&) = delete;
  FalscherSpeicher& operator=(const FalscherSpeicher&) = delete;

  void antworten(const std::string& pfad, std::vector<SpeicherAntwort> folge);
  // Lets every held-back answer go (now and later).
  void loslassen();
  std::vector<SpeicherAnfrage> anfragen() const;
  std::vector<SpeicherAnfrage> anfragen(const std::string& pfad) const;
  // Waits (at most 30 s) until every connection so far has ended; false otherwise.
  bool alle_beendet() const;

  // "https://konto.speicher.test" + pfad_und_abfrage.
  static std::string url(const std::string& pfad_und_abfrage);
  // The options that make the loader reach and trust this store.
  musik::LadeOptionen lade_optionen() const;
  // The same for any other transfer: the CA, and STORE_HOST mapped to this store.
  CurlZugang zugang() const;
  // The test CA alone (PEM file), for transfers that pin their own address.
  std::string ca_datei() const;
  std::uint16_t port() const { return port_; }

 private:
  void annehmen_();
  void bedienen_(int verbindung);

  double zeitfaktor_;
  std::filesystem::path ordner_;  // holds ca.pem
  struct Tls;
  std::unique_ptr<Tls> tls_;
  int lauscher_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopp_{false};
  mutable std::mutex lock_;  // guards skripte_, anfragen_, verbindungen_, losgelassen_
  mutable std::condition_variable losgelassen_signal_;  // loslassen(), a connection ended, or the end
  bool losgelassen_ = false;
  std::map<std::string, std::vector<SpeicherAntwort>> skripte_;
  std::vector<SpeicherAnfrage> anfragen_;
  std::vector<std::thread> verbindungen_;
  std::thread annehmer_;
};

// A one-second AAC track made by ffmpeg once per test process, with its index
// ("moov") first as the store holds tracks, or after the media data.
enum class Spurform { faststart, mdat_zuerst };
const std::string& test_spur(Spurform form = Spurform::faststart);

// A source for the track at pfad of the store, with a signature in its query.
musik::MusikQuelle test_quelle(const std::string& pfad, const std::string& bytes = test_spur());

// Part of every test_quelle address: a log or job showing it leaks the signature.
inline constexpr const char* TEST_SIGNATUR = "X-Amz-Signature=0123456789abcdefgeheim";

}  // namespace fieldreel::test
