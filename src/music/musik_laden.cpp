/*
 * Downloads a music track over HTTPS into memory and hands it out once size, checksum and
 * faststart layout are right. lade() runs the attempts, ein_versuch() makes one transfer, and the
 * two libcurl callbacks share an Uebertragung with it, whose flags record why a transfer was
 * stopped. Passing network trouble comes back as a reason and leads to a wait and another attempt;
 * other failures leave as RenderFehler at once. A cancel request is checked before each attempt,
 * during the transfer and while waiting.
 */
#include "music/musik_laden.hpp"

#include <memory>
#include <optional>
#include <thread>

#include "common/curl_griff.hpp"
#include "common/protokoll.hpp"
#include "common/sha256.hpp"
#include "common/text.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "music/abschluss.hpp"

namespace fieldreel::musik {

namespace {

using Uhr = std::chrono::steady_clock;

constexpr const char* ABGEBROCHEN = "abgebrochen";
constexpr std::chrono::milliseconds ABFRAGE_TAKT{100};

[[noreturn]] void scheitern(const char* code, std::string text) { throw ffmpeg::RenderFehler(code, std::move(text)); }

// An empty callback means that nobody can cancel.
bool abgebrochen(const platform::Abbruch& abbruch) { return abbruch && abbruch(); }

// Adding 0.5 before the cut to an integer rounds to the nearest millisecond: 2.7 s with factor
// 0.001 gives 2.7, then 3.2, so 3 ms.
std::chrono::milliseconds skaliert(double sekunden, double faktor) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(sekunden * faktor * 1000.0 + 0.5));
}

// The outcome of one attempt: the bytes, or a reason and whether to try again.
struct Versuch {
  // Valid when grund is empty; may be one byte longer than expected, which lade() then rejects.
  std::string bytes;
  std::optional<std::string> grund;  // set when the attempt failed in a retryable way
};

// What the callbacks of one transfer share.
struct Uebertragung {
  CURL* curl = nullptr;
  // The extra byte makes an overlong body detectable without holding more of it.
  std::size_t hoechstens_bytes = 0;  // groesse + 1
  const platform::Abbruch* abbruch = nullptr;
  std::chrono::milliseconds stillstand{};
  std::string bytes;
  long status = 0;
  bool zu_lang = false;      // more than groesse bytes held: stopped on purpose
  bool falscher_status = false;
  bool abbruch_gesehen = false;
  bool stillstand_gesehen = false;
  Uhr::time_point letzter_fortschritt = Uhr::now();
};

// Returning less than the offered length makes libcurl end the transfer with an error, so each
// early return first sets the flag that ein_versuch() uses to tell the cases apart.
std::size_t schreiben(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
  auto& u = *static_cast<Uebertragung*>(nutzer);
  if (u.status == 0) curl_easy_getinfo(u.curl, CURLINFO_RESPONSE_CODE, &u.status);
  if (u.status != 200) {
    u.falscher_status = true;
    return 0;
  }
  if (abgebrochen(*u.abbruch)) {
    u.abbruch_gesehen = true;
    return 0;
  }
  const std::size_t laenge = groesse * anzahl;
  // Cannot underflow, since the transfer stops once the limit is reached. With groesse 1000, 990
  // bytes held and 50 arriving, 11 are taken, which makes 1001 and sets zu_lang.
  const std::size_t platz = u.hoechstens_bytes - u.bytes.size();
  u.bytes.append(daten, std::min(laenge, platz));
  u.letzter_fortschritt = Uhr::now();
  if (u.bytes.size() >= u.hoechstens_bytes) {
    u.zu_lang = true;
    return 0;
  }
  return laenge;
}

// libcurl calls this even while no data flows, so a stalled or cancelled transfer ends without
// waiting for the next chunk. A nonzero return aborts it.
int fortschritt(void* nutzer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& u = *static_cast<Uebertragung*>(nutzer);
  if (abgebrochen(*u.abbruch)) {
    u.abbruch_gesehen = true;
    return 1;
  }
  if (Uhr::now() - u.letzter_fortschritt > u.stillstand) {
    u.stillstand_gesehen = true;
    return 1;
  }
  return 0;
}

// Errors that may pass by themselves; anything else, such as a rejected certificate, would fail
// again and ends the load.
bool wiederholbar(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

// Throws for failures that end the load; gives the bytes or a retry reason.
Versuch ein_versuch(const MusikQuelle& quelle, const platform::Abbruch& abbruch, const LadeOptionen& optionen) {
  CurlHandle curl(curl_easy_init());
  if (!curl) scheitern(CODE_MUSIK_NICHT_GELADEN, "libcurl nicht verfügbar");
  Uebertragung u;
  u.curl = curl.get();
  u.hoechstens_bytes = static_cast<std::size_t>(quelle.groesse) + 1;
  u.abbruch = &abbruch;
  u.stillstand = skaliert(STILLSTAND_HOECHSTENS_S, optionen.zeitfaktor);
  u.bytes.reserve(u.hoechstens_bytes);

  CurlListe verbinden;
  CURL* c = curl.get();
  https_get_setzen(c, quelle.url);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(skaliert(VERBINDEN_HOECHSTENS_S, optionen.zeitfaktor).count()));
  // Limits the whole transfer and grows with the track, whereas the stall limit restarts with each
  // chunk that arrives.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(skaliert(frist_s(quelle.groesse), optionen.zeitfaktor).count()));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &schreiben);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &u);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &fortschritt);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &u);
  zugang_setzen(c, optionen.zugang, verbinden);

  const CURLcode ergebnis = curl_easy_perform(c);
  // The flags come before the result code, because a stop by a callback also shows up as a libcurl
  // error.
  if (u.abbruch_gesehen) scheitern(CODE_MUSIK_NICHT_GELADEN, ABGEBROCHEN);
  // Not a retry: the surplus byte makes the size check in lade() fail for good.
  if (u.zu_lang) return Versuch{std::move(u.bytes), std::nullopt};
  if (u.stillstand_gesehen) return Versuch{{}, "kein Fortschritt"};
  // Without a body the write callback never ran, so the status is still unknown here.
  if (u.status == 0) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &u.status);
  if (ergebnis != CURLE_OK && !u.falscher_status) {
    if (wiederholbar(ergebnis)) return Versuch{{}, curl_fehlerart(ergebnis)};
    scheitern(CODE_MUSIK_NICHT_GELADEN, curl_fehlerart(ergebnis));
  }
  const std::string status_text = "HTTP " + std::to_string(u.status);
  // Another attempt would use the same address, so these end the load.
  if (u.status == 400 || u.status == 403) scheitern(CODE_MUSIK_URL_ABGELAUFEN, status_text);
  if (u.status == 429 || u.status >= 500) return Versuch{{}, status_text};
  if (u.status != 200) scheitern(CODE_MUSIK_NICHT_GELADEN, status_text);
  return Versuch{std::move(u.bytes), std::nullopt};
}

// Waits, asking abbruch every ABFRAGE_TAKT.
void warten(std::chrono::milliseconds dauer, const platform::Abbruch& abbruch) {
  const auto ende = Uhr::now() + dauer;
  while (Uhr::now() < ende) {
    if (abgebrochen(abbruch)) scheitern(CODE_MUSIK_NICHT_GELADEN, ABGEBROCHEN);
    // Sleeps in short steps so that a cancel is noticed soon: 250 ms become about 100, 100 and 50.
    std::this_thread::sleep_for(std::min<Uhr::duration>(ABFRAGE_TAKT, ende - Uhr::now()));
  }
}

}  // namespace

double frist_s(std::int64_t groesse_bytes) {
  return FRIST_GRUND_S + static_cast<double>(groesse_bytes) / MINDESTRATE_BYTES_PRO_S;
}

MusikBytes lade(const MusikQuelle& quelle, const platform::Abbruch& abbruch, const LadeOptionen& optionen) {
  curl_bereit();
  const std::string host = host_von(quelle.url);
  // One attempt more than there are waits: two waits give three attempts, an empty list gives one.
  const std::size_t versuche = optionen.wartezeiten_s.size() + 1;
  std::string letzter_grund;
  for (std::size_t n = 1; n <= versuche; ++n) {
    if (abgebrochen(abbruch)) scheitern(CODE_MUSIK_NICHT_GELADEN, ABGEBROCHEN);
    Versuch versuch = ein_versuch(quelle, abbruch, optionen);
    if (versuch.grund) {
      letzter_grund = *versuch.grund;
      protokoll("Musik laden: Versuch " + std::to_string(n) + " bei " + host + " gescheitert (" + letzter_grund + ")");
      if (n < versuche) warten(skaliert(optionen.wartezeiten_s[n - 1], optionen.zeitfaktor), abbruch);
      continue;
    }
    const std::string& bytes = versuch.bytes;
    // The size is compared before the hash, so a truncated or overlong body is reported with its
    // byte counts. Neither mismatch is retried.
    if (bytes.size() != static_cast<std::size_t>(quelle.groesse))
      scheitern(CODE_MUSIK_PRUEFSUMME,
                std::to_string(bytes.size()) + " statt " + std::to_string(quelle.groesse) + " Byte");
    if (sha256_hex(bytes) != quelle.sha256) scheitern(CODE_MUSIK_PRUEFSUMME, "sha256");
    if (!faststart_ok(bytes)) scheitern(CODE_MUSIK_UNVOLLSTAENDIG, "moov nicht vor mdat");
    // Moves the buffer out without copying the track; `bytes` refers to it and must not be read
    // afterwards.
    return std::make_shared<const std::string>(std::move(versuch.bytes));
  }
  // Reached when the last attempt also failed in a retryable way, so letzter_grund is set.
  scheitern(CODE_MUSIK_NICHT_GELADEN, letzter_grund);
}

}  // namespace fieldreel::musik
