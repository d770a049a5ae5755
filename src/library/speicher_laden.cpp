/*
 * Downloads one file with libcurl into a part file beside the target and renames it onto the
 * target once status, size, signature and close have all passed. The callback schreiben checks
 * status and size while the body arrives and notes its reason in Ladung, because libcurl itself
 * reports only that writing failed. speicher_datei_laden then turns these notes into a result:
 * trouble with the local file is thrown, trouble with the server or the content is returned.
 */
#include "library/speicher_laden.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>

#include "common/datei.hpp"
#include "common/host_endung.hpp"
#include "common/text.hpp"
#include "library/bild_art.hpp"

namespace fieldreel::library {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ADRESSE_MAX_LAENGE = 8192;
constexpr std::size_t STUECK_BYTES = 65536;
constexpr std::size_t KOPF_BYTES = PNG_KOPF_BYTES;

// Closes the descriptor and removes the ".teil" file, whatever happened.
class Teildatei {
 public:
  explicit Teildatei(const fs::path& ziel) {
    static std::atomic<unsigned> zaehler{0};
    thread_local std::mt19937_64 zufall{std::random_device{}()};
    // O_EXCL makes open fail with EEXIST when the name is taken, and only then is another name
    // worth trying; any other error ends the loop at once.
    for (int versuch = 0; versuch < 16 && fd_ < 0; ++versuch) {
      pfad_ = ziel;
      pfad_ += "." + std::to_string(::getpid()) + "-" + std::to_string(zaehler++) + "-" +
               std::to_string(zufall() % 1000000000) + ".teil";
      fd_ = ::open(pfad_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    // A constructor that throws gets no destructor call, which is right here, since no file was
    // created.
    if (fd_ < 0) throw fs::filesystem_error("Teildatei anlegen", ziel, std::error_code(errno, std::generic_category()));
  }
  ~Teildatei() {
    schliessen();
    std::error_code ignoriert;
    // After a successful rename nothing is left under this path, and the removal does nothing.
    fs::remove(pfad_, ignoriert);
  }
  Teildatei(const Teildatei&) = delete;
  Teildatei& operator=(const Teildatei&) = delete;

  int fd() const { return fd_; }
  const fs::path& pfad() const { return pfad_; }
  // 0 or the errno of the failing close (a late write error shows there).
  int schliessen() {
    if (fd_ < 0) return 0;
    const int ergebnis = ::close(fd_);
    // Forgetting the descriptor keeps the destructor from closing it again, when another thread
    // may already have been given the same number.
    fd_ = -1;
    return ergebnis == 0 ? 0 : errno;
  }

 private:
  fs::path pfad_;
  int fd_ = -1;
};

struct Ladung {
  CURL* curl = nullptr;
  int fd = -1;
  std::size_t hoechstens_bytes = 0;
  std::size_t geschrieben_bytes = 0;
  std::string kopf;  // the first KOPF_BYTES bytes
  long status = 0;
  bool falscher_status = false;
  bool zu_gross = false;
  int schreibfehler = 0;
};

// Returning fewer bytes than were offered makes libcurl stop the transfer with a write error. Each
// such return first sets a field of Ladung that tells the reason.
std::size_t schreiben(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
  auto& l = *static_cast<Ladung*>(nutzer);
  if (l.status == 0) curl_easy_getinfo(l.curl, CURLINFO_RESPONSE_CODE, &l.status);
  if (l.status != 200) {
    l.falscher_status = true;
    return 0;
  }
  const std::size_t laenge = groesse * anzahl;
  // Tested before writing, so the part file never grows beyond the limit; a body of exactly
  // hoechstens_bytes still passes.
  if (l.geschrieben_bytes + laenge > l.hoechstens_bytes) {
    l.zu_gross = true;
    return 0;
  }
  // The first bytes may arrive spread over several calls, so they are collected until KOPF_BYTES
  // are there.
  if (l.kopf.size() < KOPF_BYTES) l.kopf.append(daten, std::min(laenge, KOPF_BYTES - l.kopf.size()));
  if (const int fehler = alles_schreiben(l.fd, std::string_view(daten, laenge)); fehler != 0) {
    l.schreibfehler = fehler;
    return 0;
  }
  l.geschrieben_bytes += laenge;
  return laenge;
}

// An empty or very short body fails the signature test, because kopf then cannot start with it.
std::optional<SpeicherFehler> inhalt_pruefen(const std::string& kopf, Speicherart art) {
  if (art == Speicherart::foto) {
    if (!kopf.starts_with(JPEG_KENNUNG)) return SpeicherFehler{SpeicherFehler::Art::inhalt, "kein JPEG"};
    return std::nullopt;
  }
  if (!kopf.starts_with(PNG_KENNUNG)) return SpeicherFehler{SpeicherFehler::Art::inhalt, "kein PNG"};
  if (!ist_zeichenbares_logo(kopf))
    return SpeicherFehler{SpeicherFehler::Art::inhalt, "PNG-Größe außerhalb 1 bis 4096 Pixel"};
  return std::nullopt;
}

}  // namespace

bool speicher_adresse_erlaubt(const std::string& url, const std::string& endung) {
  if (url.empty() || url.size() > ADRESSE_MAX_LAENGE) return false;
  // Without the cast, bytes from 128 up would be negative where char is signed and would count as
  // below 33.
  if (std::any_of(url.begin(), url.end(), [](char z) { return static_cast<unsigned char>(z) < 33; })) return false;
  const auto teile = url_teile(url);
  return teile && teile->schema == "https" && host_gehoert_zu(teile->host, endung) && !teile->hat_benutzer &&
         (!teile->port || *teile->port == 443);
}

std::string speicher_host(const std::string& url) {
  const auto teile = url_teile(url);
  return teile && !teile->host.empty() ? klein(teile->host) : "?";
}

std::optional<SpeicherFehler> speicher_datei_laden(const std::string& url, const fs::path& ziel, Speicherart art,
                                                   const CurlZugang& zugang) {
  curl_bereit();
  CurlHandle curl(curl_easy_init());
  if (!curl) return SpeicherFehler{SpeicherFehler::Art::netz, "libcurl nicht verfügbar"};
  Teildatei teil(ziel);
  Ladung l;
  l.curl = curl.get();
  l.fd = teil.fd();
  l.hoechstens_bytes = art == Speicherart::foto ? FOTO_MAX_BYTES : SPONSOR_LOGO_MAX_BYTES;

  CurlListe verbinden;
  CURL* c = curl.get();
  https_get_setzen(c, url);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(SPEICHER_VERBINDEN_S * 1000.0));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Together with the limit of 1 this ends a transfer that stays below one byte per second for 60
  // seconds; a slow one that keeps moving is not cut off by it.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(SPEICHER_LESEN_S));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(STUECK_BYTES));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &schreiben);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &l);
  zugang_setzen(c, zugang, verbinden);

  const CURLcode ergebnis = curl_easy_perform(c);
  // The noted reasons are asked before the result code, because a full disk, an oversized body and
  // a wrong status in the callback all look like the same write error to libcurl.
  if (l.schreibfehler != 0)
    throw fs::filesystem_error("Teildatei schreiben", ziel, std::error_code(l.schreibfehler, std::generic_category()));
  if (l.zu_gross)
    return SpeicherFehler{SpeicherFehler::Art::inhalt,
                          "mehr als " + std::to_string(l.hoechstens_bytes) + " Byte"};
  // The status is still 0 when no body arrived and the callback never ran. An empty 404 reply ends
  // with CURLE_OK and is recognised only here, as "HTTP 404".
  if (l.status == 0) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &l.status);
  if (l.falscher_status || (ergebnis == CURLE_OK && l.status != 200))
    return SpeicherFehler{SpeicherFehler::Art::netz, "HTTP " + std::to_string(l.status)};
  if (ergebnis != CURLE_OK) return SpeicherFehler{SpeicherFehler::Art::netz, curl_fehlerart(ergebnis)};
  if (auto falsch = inhalt_pruefen(l.kopf, art)) return falsch;
  // Closing must come before the rename: a write error that shows only on close would otherwise
  // put an incomplete file under the final name.
  if (const int fehler = teil.schliessen(); fehler != 0)
    throw fs::filesystem_error("Teildatei schreiben", ziel, std::error_code(fehler, std::generic_category()));
  fs::rename(teil.pfad(), ziel);
  return std::nullopt;
}

}  // namespace fieldreel::library
