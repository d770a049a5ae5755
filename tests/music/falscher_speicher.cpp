/*
 * Runs a small HTTPS server inside the test process that plays a store for downloads. The
 * constructor makes a throwaway CA and a server certificate, binds the socket and starts a thread
 * that accepts connections; each connection gets its own thread, which reads one request, picks
 * the scripted answer for its path, sends it whole, late, cut, chunked or byte by byte, and notes
 * what was sent. Scripts, the request list and the connection threads are shared under lock_, and
 * one condition variable announces releases, finished requests and the stop. Tests set their
 * answers before the client asks, and wait with alle_beendet before they look at the byte counts.
 */
#include "falscher_speicher.hpp"

#include "clips.hpp"
#include "common/sha256.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

namespace fieldreel::test {

namespace fs = std::filesystem;

namespace {

// The four deleters let unique_ptr own the OpenSSL objects, so an exception from pruefe halfway
// through the setup still frees them.
struct SchluesselWeg {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct ZertWeg {
  void operator()(X509* p) const { X509_free(p); }
};
struct KontextWeg {
  void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
struct SslWeg {
  void operator()(SSL* p) const { SSL_free(p); }
};
using Schluessel = std::unique_ptr<EVP_PKEY, SchluesselWeg>;
using Zert = std::unique_ptr<X509, ZertWeg>;

// Turns a failed setup step into an exception, so the test stops there with the name of the step
// and not later with an unclear TLS error.
void pruefe(bool gut, const char* was) {
  if (!gut) throw std::runtime_error(std::string("Test-Zertifikat: ") + was + " gescheitert");
}

// Adds one extension written in OpenSSL's text form. The issuer goes into the context because the
// authority key identifier is taken from its certificate; for the CA, issuer and subject are the
// same.
void erweiterung(X509* zert, X509* aussteller, int nid, const char* wert) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, aussteller, zert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, wert);
  pruefe(ext != nullptr, "Erweiterung");
  // X509_add_ext stores a copy, so the extension still belongs to this function and is freed
  // below.
  X509_add_ext(zert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for schluessel named cn; self-signed when aussteller is null.
Zert zertifikat(EVP_PKEY* schluessel, const char* cn, X509* aussteller, EVP_PKEY* aussteller_schluessel, long nummer) {
  Zert zert(X509_new());
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(zert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(zert.get()), nummer);
  // Valid from an hour ago until a day ahead, so a slightly different clock does not make the
  // certificate count as not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(zert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(zert.get()), 24 * 3600);
  X509_set_pubkey(zert.get(), schluessel);
  X509_NAME* name = X509_get_subject_name(zert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  const bool ist_ca = aussteller == nullptr;
  X509* unterzeichner = ist_ca ? zert.get() : aussteller;
  // Has to follow the subject name: for the CA the issuer is the certificate itself, and its name
  // is copied at this moment.
  X509_set_issuer_name(zert.get(), X509_get_subject_name(unterzeichner));
  // The hash is taken over the public key, so the key must be set already. The CA needs this
  // identifier because the server certificate refers to it through keyid.
  erweiterung(zert.get(), unterzeichner, NID_subject_key_identifier, "hash");
  if (ist_ca) {
    erweiterung(zert.get(), unterzeichner, NID_basic_constraints, "critical,CA:TRUE");
    erweiterung(zert.get(), unterzeichner, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    erweiterung(zert.get(), unterzeichner, NID_basic_constraints, "CA:FALSE");
    erweiterung(zert.get(), unterzeichner, NID_authority_key_identifier, "keyid:always");
    // Clients compare the host name with these entries, so one certificate serves all three hosts;
    // a further host has to be added here.
    const std::string namen = std::string("DNS:") + STORE_HOST + ",DNS:" + BILD_HOST + ",DNS:" + BILD_HOST_IDN;
    erweiterung(zert.get(), unterzeichner, NID_subject_alt_name, namen.c_str());
    erweiterung(zert.get(), unterzeichner, NID_ext_key_usage, "serverAuth");
  }
  // Signing comes last, since the signature covers the names, key, dates and extensions set above.
  // The CA signs with its own key.
  pruefe(X509_sign(zert.get(), ist_ca ? schluessel : aussteller_schluessel, EVP_sha256()) > 0, "Signieren");
  return zert;
}

// Repeats SSL_write until the rest is empty and gives false once the connection fails. Empty data
// counts as sent and never reaches SSL_write.
bool alles_schreiben(SSL* ssl, std::string_view daten) {
  while (!daten.empty()) {
    const int n = SSL_write(ssl, daten.data(), static_cast<int>(daten.size()));
    if (n <= 0) return false;
    daten.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string grund(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

std::string lesen(const fs::path& pfad) {
  std::ifstream datei(pfad, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(datei), {});
}

}  // namespace

// Makes both tracks with ffmpeg on the first call, whichever form is asked for, and keeps them
// until the program ends, so the returned reference stays valid. With +faststart the moov box
// stands before the audio data; without it ffmpeg writes moov at the end.
const std::string& test_spur(Spurform form) {
  static const std::string faststart = [] {
    const fs::path ziel = testclips::ordner() / "spur_faststart.m4a";
    testclips::erzeugen({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", "-movflags",
                         "+faststart", ziel.string()});
    return lesen(ziel);
  }();
  static const std::string mdat_zuerst = [] {
    const fs::path ziel = testclips::ordner() / "spur_mdat_zuerst.m4a";
    testclips::erzeugen({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", ziel.string()});
    return lesen(ziel);
  }();
  return form == Spurform::faststart ? faststart : mdat_zuerst;
}

// Size and hash come from the bytes handed in, not from what the server will send, so a test can
// script a body that does not match them. The signature becomes the query, which is not part of
// the path under which answers are scripted.
musik::MusikQuelle test_quelle(const std::string& pfad, const std::string& bytes) {
  return musik::MusikQuelle{FalscherSpeicher::url(pfad + "?" + TEST_SIGNATUR), static_cast<std::int64_t>(bytes.size()),
                            sha256_hex(bytes)};
}

// The destructor of FalscherSpeicher is defined below this struct because the unique_ptr to it
// needs the complete type to delete it.
struct FalscherSpeicher::Tls {
  std::unique_ptr<SSL_CTX, KontextWeg> kontext;
};

FalscherSpeicher::FalscherSpeicher(double zeitfaktor, SpeicherOrt ort)
    : zeitfaktor_(zeitfaktor), tls_(std::make_unique<Tls>()) {
  // A client that hangs up mid-body must end the write, not the test process.
  ::signal(SIGPIPE, SIG_IGN);
  // Process id and random number keep parallel test runs and several servers in one process apart.
  ordner_ = fs::temp_directory_path() / ("fieldreel_speicher_" + std::to_string(::getpid()) + "_" +
                                         std::to_string(std::random_device{}()));
  fs::create_directories(ordner_);

  Schluessel ca_schluessel(EVP_EC_gen("P-256"));
  Schluessel server_schluessel(EVP_EC_gen("P-256"));
  pruefe(ca_schluessel && server_schluessel, "Schlüssel");
  const Zert ca = zertifikat(ca_schluessel.get(), "Fieldreel Test-CA", nullptr, nullptr, 1);
  const Zert server = zertifikat(server_schluessel.get(), STORE_HOST, ca.get(), ca_schluessel.get(), 2);
  // Clients get only the CA certificate through this file; the private keys stay in memory.
  FILE* datei = std::fopen((ordner_ / "ca.pem").c_str(), "w");
  pruefe(datei != nullptr, "ca.pem");
  PEM_write_X509(datei, ca.get());
  std::fclose(datei);

  tls_->kontext.reset(SSL_CTX_new(TLS_server_method()));
  pruefe(tls_->kontext != nullptr, "TLS-Kontext");
  // The context takes its own references to certificate and key, so the local owners may free
  // theirs at the end of the constructor.
  pruefe(SSL_CTX_use_certificate(tls_->kontext.get(), server.get()) == 1, "Zertifikat laden");
  pruefe(SSL_CTX_use_PrivateKey(tls_->kontext.get(), server_schluessel.get()) == 1, "Schlüssel laden");

  // Close-on-exec keeps programs started by the tests from inheriting the socket and holding the
  // port.
  lauscher_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int ja = 1;
  ::setsockopt(lauscher_, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(ort.port);
  pruefe(::inet_pton(AF_INET, ort.adresse.c_str(), &adresse.sin_addr) == 1, "Adresse");
  pruefe(::bind(lauscher_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0, "bind");
  pruefe(::listen(lauscher_, 16) == 0, "listen");
  // With port 0 the system picks a free one, so the real number has to be read back before zugang
  // can name it.
  socklen_t laenge = sizeof adresse;
  ::getsockname(lauscher_, reinterpret_cast<sockaddr*>(&adresse), &laenge);
  port_ = ntohs(adresse.sin_port);
  // Started last, as the thread uses the socket and the TLS context at once.
  annehmer_ = std::thread([this] { annehmen_(); });
}

// Stops in a fixed order: set stopp_, wake the waiting answers, shut the listening socket so that
// accept4 returns, and join the accepting thread. After that no connection thread can be added,
// and the remaining ones are joined before the folder goes.
FalscherSpeicher::~FalscherSpeicher() {
  {
    // Set under the lock so that a thread between testing its condition and going to sleep cannot
    // miss the wake-up.
    std::lock_guard sperre(lock_);
    stopp_ = true;
  }
  losgelassen_signal_.notify_all();
  ::shutdown(lauscher_, SHUT_RDWR);
  if (annehmer_.joinable()) annehmer_.join();
  ::close(lauscher_);
  std::vector<std::thread> faeden;
  {
    std::lock_guard sperre(lock_);
    // The threads are moved out and joined without the lock, because each takes it to record its
    // end; joining while holding it would deadlock.
    faeden.swap(verbindungen_);
  }
  for (std::thread& faden : faeden) faden.join();
  std::error_code fehler;
  fs::remove_all(ordner_, fehler);
}

// Replaces the whole sequence for a path given without its query. The count of earlier requests
// goes on: after two requests, the next one gets the third answer of the new sequence, or the last
// if it is shorter.
void FalscherSpeicher::antworten(const std::string& pfad, std::vector<SpeicherAntwort> folge) {
  std::lock_guard sperre(lock_);
  skripte_[pfad] = std::move(folge);
}

// Releases the held answers for good: losgelassen_ is not set back, so answers held back later go
// out at once.
void FalscherSpeicher::loslassen() {
  {
    std::lock_guard sperre(lock_);
    losgelassen_ = true;
  }
  losgelassen_signal_.notify_all();
}

// Waits up to 30 s until every request noted so far has ended and gives false if time runs out.
// With no request noted it is true at once, so it does not wait for one still to come.
bool FalscherSpeicher::alle_beendet() const {
  std::unique_lock sperre(lock_);
  return losgelassen_signal_.wait_for(sperre, std::chrono::seconds(30), [&] {
    return std::all_of(anfragen_.begin(), anfragen_.end(), [](const SpeicherAnfrage& a) { return a.beendet; });
  });
}

std::vector<SpeicherAnfrage> FalscherSpeicher::anfragen() const {
  std::lock_guard sperre(lock_);
  return anfragen_;
}

// Works on the copy made by anfragen(), so it can move entries out and needs no lock of its own.
std::vector<SpeicherAnfrage> FalscherSpeicher::anfragen(const std::string& pfad) const {
  std::vector<SpeicherAnfrage> passend;
  for (SpeicherAnfrage& anfrage : anfragen())
    if (anfrage.pfad == pfad) passend.push_back(std::move(anfrage));
  return passend;
}

std::string FalscherSpeicher::url(const std::string& pfad_und_abfrage) {
  return std::string("https://") + STORE_HOST + pfad_und_abfrage;
}

musik::LadeOptionen FalscherSpeicher::lade_optionen() const {
  musik::LadeOptionen optionen;
  optionen.zeitfaktor = zeitfaktor_;
  optionen.zugang = zugang();
  return optionen;
}

// The entry leads connections for STORE_HOST at port 443 to the loopback address and port_. URLs
// therefore keep the plain host name, which also has to match the certificate.
CurlZugang FalscherSpeicher::zugang() const {
  return CurlZugang{ca_datei(), std::string(STORE_HOST) + ":443:127.0.0.1:" + std::to_string(port_)};
}

std::string FalscherSpeicher::ca_datei() const { return (ordner_ / "ca.pem").string(); }

void FalscherSpeicher::annehmen_() {
  while (!stopp_) {
    const int verbindung = ::accept4(lauscher_, nullptr, nullptr, SOCK_CLOEXEC);
    if (verbindung < 0) {
      // The shutdown in the destructor ends accept4 with an error, and stopp_ tells this apart
      // from a passing failure, after which accepting goes on.
      if (stopp_) return;
      continue;
    }
    std::lock_guard sperre(lock_);
    verbindungen_.emplace_back([this, verbindung] { bedienen_(verbindung); });
  }
}

// Serves one request per connection and then closes it. A connection that fails the handshake or
// sends no request line is closed without being noted, so it does not appear in anfragen().
void FalscherSpeicher::bedienen_(int verbindung) {
  std::unique_ptr<SSL, SslWeg> ssl(SSL_new(tls_->kontext.get()));
  SSL_set_fd(ssl.get(), verbindung);
  std::string kopf;
  if (SSL_accept(ssl.get()) == 1) {
    char block[4096];
    while (kopf.find("\r\n\r\n") == std::string::npos && kopf.size() < 65536) {
      const int n = SSL_read(ssl.get(), block, sizeof block);
      if (n <= 0) break;
      kopf.append(block, static_cast<std::size_t>(n));
    }
  }
  const auto erste_luecke = kopf.find(' ');
  // If the first space is missing, npos + 1 wraps to 0 and this search finds nothing either, so
  // the test below covers both.
  const auto zweite_luecke = kopf.find(' ', erste_luecke + 1);
  if (erste_luecke == std::string::npos || zweite_luecke == std::string::npos) {
    ::close(verbindung);
    return;
  }
  SpeicherAnfrage anfrage;
  anfrage.ziel = kopf.substr(erste_luecke + 1, zweite_luecke - erste_luecke - 1);
  anfrage.pfad = anfrage.ziel.substr(0, anfrage.ziel.find('?'));
  anfrage.zeit = std::chrono::steady_clock::now();
  // Stays in force if the path has no script or an empty one.
  SpeicherAntwort antwort{404, "nicht da", {}, SpeicherAntwort::Art::ganz, 0};
  std::size_t index = 0;
  {
    std::lock_guard sperre(lock_);
    std::size_t frueher = 0;
    for (const SpeicherAnfrage& alt : anfragen_) frueher += alt.pfad == anfrage.pfad ? 1 : 0;
    const auto it = skripte_.find(anfrage.pfad);
    // The n-th request to a path gets the n-th answer and the last one repeats: with answers A and
    // B, the third request gets B again. Counting and noting happen under one lock, so parallel
    // requests do not get the same turn.
    if (it != skripte_.end() && !it->second.empty()) antwort = it->second[std::min(frueher, it->second.size() - 1)];
    // An index is kept because other threads append to the list, which may move its elements and
    // would break a reference.
    index = anfragen_.size();
    anfragen_.push_back(anfrage);
  }

  const bool stueckweise = antwort.art == SpeicherAntwort::Art::stueckweise;
  std::string antwortkopf = "HTTP/1.1 " + std::to_string(antwort.status) + " " + grund(antwort.status) + "\r\n";
  antwortkopf += stueckweise ? std::string("Transfer-Encoding: chunked\r\n")
                             : "Content-Length: " + std::to_string(antwort.koerper.size()) + "\r\n";
  if (!antwort.offen_halten) antwortkopf += "Connection: close\r\n";
  for (const auto& [name, wert] : antwort.kopf) antwortkopf += name + ": " + wert + "\r\n";
  antwortkopf += "\r\n";
  // Waits before the first byte, so the client does not even see the headers until loslassen or
  // the stop. wait gives the lock back meanwhile, and other connections go on.
  if (antwort.art == SpeicherAntwort::Art::zurueckhalten) {
    std::unique_lock sperre(lock_);
    losgelassen_signal_.wait(sperre, [&] { return losgelassen_ || stopp_.load(); });
  }
  std::size_t gesendet = 0;
  if (alles_schreiben(ssl.get(), antwortkopf)) {
    switch (antwort.art) {
      case SpeicherAntwort::Art::ganz:
      case SpeicherAntwort::Art::zurueckhalten:
        if (alles_schreiben(ssl.get(), antwort.koerper)) gesendet = antwort.koerper.size();
        break;
      case SpeicherAntwort::Art::abgeschnitten: {
        // The header has announced the full length, so the client sees a body that ends too early.
        // The minimum keeps the cut within a shorter body.
        const std::size_t teil = std::min(antwort.abgeschnitten_nach, antwort.koerper.size());
        if (alles_schreiben(ssl.get(), std::string_view(antwort.koerper).substr(0, teil))) gesendet = teil;
        break;
      }
      case SpeicherAntwort::Art::stueckweise: {
        bool gut = true;
        // Pieces of 1000 bytes, each led by its size in hex: 2500 bytes go out as 3e8, 3e8 and
        // 1f4. An empty body skips the loop and sends only the closing zero chunk. gesendet counts
        // body bytes without this framing.
        for (std::size_t ab = 0; gut && ab < antwort.koerper.size(); ab += 1000) {
          const std::string_view stueck = std::string_view(antwort.koerper).substr(ab, 1000);
          char laenge[32];
          std::snprintf(laenge, sizeof laenge, "%zx\r\n", stueck.size());
          gut = alles_schreiben(ssl.get(), laenge) && alles_schreiben(ssl.get(), stueck) &&
                alles_schreiben(ssl.get(), "\r\n");
          if (gut) gesendet += stueck.size();
        }
        if (gut) alles_schreiben(ssl.get(), "0\r\n\r\n");
        break;
      }
      case SpeicherAntwort::Art::tropfen:
        // One byte per zeitfaktor_ seconds: with 0.01, a body of 100 bytes takes at least a
        // second. The stop is checked before each byte.
        while (!stopp_ && gesendet < antwort.koerper.size() &&
               alles_schreiben(ssl.get(), std::string_view(antwort.koerper).substr(gesendet, 1))) {
          ++gesendet;
          std::this_thread::sleep_for(std::chrono::duration<double>(zeitfaktor_));
        }
        break;
    }
  }
  if (antwort.offen_halten) {
    char rest[4096];
    // Reads and discards until the client closes, which keeps the connection open after the
    // answer.
    while (!stopp_ && SSL_read(ssl.get(), rest, sizeof rest) > 0) {
    }
  }
  {
    std::lock_guard sperre(lock_);
    // Noted after the last write, and the notification then wakes alle_beendet. A client may have
    // its whole body before this, so its return alone does not mean that the count is set.
    anfragen_[index].gesendet_bytes = gesendet;
    anfragen_[index].beendet = true;
  }
  losgelassen_signal_.notify_all();
  // SSL_free does not close a descriptor given through SSL_set_fd, so the socket is closed by hand
  // after the TLS farewell.
  SSL_shutdown(ssl.get());
  ::close(verbindung);
}

}  // namespace fieldreel::test
