/*
 * Fetches an image from a sent https address and returns it as a data URL. bild_von_adresse runs
 * the hops: each address is split and checked, its host resolved, the resulting IP addresses
 * checked, and one GET made that is tied to them. A redirect goes back to the start of that loop,
 * so its target passes the same checks as the first address. Within a hop the libcurl callbacks
 * share an Abruf, whose flags tell abrufen why a transfer was stopped. One deadline spans all
 * hops.
 */
#include "library/bild_adresse.hpp"

#include <idn2.h>

#include <algorithm>
#include <chrono>

#include "common/base64.hpp"
#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "library/abruf_optionen.hpp"
#include "library/bild_art.hpp"

namespace fieldreel::library {

namespace {

using Uhr = std::chrono::steady_clock;

constexpr std::size_t STUECK_BYTES = 65536;

bool ist_weiterleitung(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The ASCII form of a host for international names; nullopt when it has none.
std::optional<std::string> idna_ascii(const std::string& host) {
  // libidn2 allocates the result, so it is copied and then given back with idn2_free.
  char* ascii = nullptr;
  // Nontransitional processing keeps letters such as ß: "faß.de" becomes "xn--fa-hia.de" and not
  // "fass.de", which is a different name.
  if (idn2_to_ascii_8z(host.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK) return std::nullopt;
  std::string ergebnis(ascii);
  idn2_free(ascii);
  return klein(ergebnis);
}

// The checked addresses of a host, or nullopt when any is not public.
std::optional<std::vector<std::string>> oeffentliche_adressen(const BildAdresse& adresse, const Aufloeser& aufloeser) {
  // A host that is already an IP address skips the resolver but goes through the same check.
  std::vector<std::string> adressen = ist_ip_text(adresse.host) ? std::vector{adresse.host} : aufloeser(adresse.host);
  if (adressen.empty() || !std::all_of(adressen.begin(), adressen.end(), ist_oeffentliche_ip)) return std::nullopt;
  // The zone part from % on is cut after the check, because these texts go on into the RESOLVE
  // entry.
  for (std::string& a : adressen)
    if (const auto zone = a.find('%'); zone != std::string::npos) a.resize(zone);
  return adressen;
}

// What the callbacks of one fetch share.
struct Abruf {
  CURL* curl = nullptr;
  Uhr::time_point frist;
  long status = 0;
  std::string location;
  std::string bytes;
  bool zu_gross = false;   // announced or delivered more than the limit
  bool kein_koerper = false;  // headers ended with a status that reads no body
  bool zeit_um = false;
};

// libcurl calls this once per header line. Returning fewer bytes than were given aborts the
// transfer, and the flag set before that records the reason.
std::size_t kopfzeile(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
  auto& a = *static_cast<Abruf*>(nutzer);
  const std::size_t laenge = groesse * anzahl;
  const std::string_view zeile(daten, laenge);
  // A status line starts a new block of headers, so a Location from an earlier block must not
  // survive into it.
  if (zeile.starts_with("HTTP/")) a.location.clear();
  if (klein(zeile.substr(0, std::min<std::size_t>(zeile.size(), 9))) == "location:")
    a.location = std::string(trimmen(zeile.substr(9)));
  // The blank line ends a block of headers; only here are the status and the announced length
  // known.
  if (trimmen(zeile).empty()) {
    curl_easy_getinfo(a.curl, CURLINFO_RESPONSE_CODE, &a.status);
    if (a.status < 200) return laenge;  // an interim answer; the real one follows
    // Stays -1 when the server announces no length. Such an answer goes on, and the running count
    // in koerper enforces the limit.
    curl_off_t angekuendigt = -1;
    curl_easy_getinfo(a.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &angekuendigt);
    if (a.status == 200 && angekuendigt > static_cast<curl_off_t>(BILD_ADRESSE_MAX_BYTES)) {
      a.zu_gross = true;
      return 0;
    }
    if (a.status != 200) {
      a.kein_koerper = true;
      return 0;
    }
  }
  return laenge;
}

std::size_t koerper(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
  auto& a = *static_cast<Abruf*>(nutzer);
  // Checked for each delivered piece against the shared deadline, which can be earlier than the
  // timeout set for this hop.
  if (Uhr::now() > a.frist) {
    a.zeit_um = true;
    return 0;
  }
  const std::size_t laenge = groesse * anzahl;
  // Tested before appending, so bytes never grows past the limit; a body of exactly the limit is
  // accepted.
  if (a.bytes.size() + laenge > BILD_ADRESSE_MAX_BYTES) {
    a.zu_gross = true;
    return 0;
  }
  a.bytes.append(daten, laenge);
  return laenge;
}

// "host:443:a,b" for libcurl's RESOLVE: the connection may go only there.
std::string anheftung(const BildAdresse& adresse, const std::vector<std::string>& adressen) {
  std::string eintrag = adresse.host + ":443:";
  for (std::size_t i = 0; i < adressen.size(); ++i) {
    if (i > 0) eintrag += ',';
    // IPv6 addresses need brackets because the colon also separates the fields of the entry.
    eintrag += adressen[i].find(':') != std::string::npos ? "[" + adressen[i] + "]" : adressen[i];
  }
  return eintrag;
}

// One hop: GET over TLS to the checked addresses only. Throws nothing; a
// failure of the network, TLS or time is logged by its kind and is `laden`.
struct Hop {
  std::optional<BildCode> fehler;
  long status = 0;
  std::string location;
  std::string bytes;
};

Hop abrufen(const BildAdresse& adresse, const std::vector<std::string>& adressen, Uhr::time_point ende,
            const BildOptionen& optionen) {
  const auto rest = std::chrono::duration<double>(ende - Uhr::now()).count();
  // The hop gets the time left of the whole fetch, at least one second and at most
  // BILD_ADRESSE_ZEIT_S. With 0.2 seconds left, libcurl is given 1000 ms, while koerper still
  // stops at the real deadline.
  const auto schritt_ms = static_cast<long>(std::clamp(rest, 1.0, BILD_ADRESSE_ZEIT_S) * 1000.0);
  CurlHandle curl(curl_easy_init());
  if (!curl) return Hop{BildCode::laden};
  Abruf a;
  a.curl = curl.get();
  a.frist = ende;
  const bool ist_ip6 = adresse.host.find(':') != std::string::npos;
  const std::string url = "https://" + (ist_ip6 ? "[" + adresse.host + "]" : adresse.host) + adresse.ziel;
  CurlListe anheften;
  CurlListe kopf;
  // An IP host needs no entry: the URL itself names the checked address, so there is no name to
  // resolve.
  if (!ist_ip_text(adresse.host) && !curl_anhaengen(anheften, anheftung(adresse, adressen))) return Hop{BildCode::laden};
  for (const char* zeile : {"User-Agent: Fieldreel", "Accept: image/*", "Accept-Encoding: identity"})
    if (!curl_anhaengen(kopf, zeile)) return Hop{BildCode::laden};
  CURL* c = curl.get();
  https_get_setzen(c, url);
  // A proxy from the environment would resolve the name itself and undo the pinning.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, schritt_ms);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, schritt_ms);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(STUECK_BYTES));
  // libcurl keeps the pointers to these lists without copying them, so kopf and anheften must live
  // until curl_easy_perform has returned.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, kopf.get());
  if (anheften) curl_easy_setopt(c, CURLOPT_RESOLVE, anheften.get());
  if (!optionen.zugang.ca_datei.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, optionen.zugang.ca_datei.c_str());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &kopfzeile);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &a);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &koerper);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &a);

  const CURLcode ergebnis = curl_easy_perform(c);
  // The flags come before the result code: a callback that stops the transfer on purpose makes
  // libcurl report an error as well.
  if (a.zu_gross) return Hop{BildCode::gross};
  // For a redirect this is the normal way out, with status and Location but no body.
  if (a.kein_koerper) return Hop{std::nullopt, a.status, std::move(a.location), {}};
  if (ergebnis != CURLE_OK || a.zeit_um) {
    protokoll("Bild von Adresse nicht geladen: " +
              (a.zeit_um ? std::string("Zeitlimit überschritten") : curl_fehlerart(ergebnis)));
    return Hop{BildCode::laden};
  }
  return Hop{std::nullopt, a.status, std::move(a.location), std::move(a.bytes)};
}

BildErgebnis gescheitert(BildCode code) { return BildErgebnis{code, {}, {}}; }

HandlerAntwort fehler_antwort(BildCode code) {
  switch (code) {
    case BildCode::adresse:
      return handler_fehler(400, "Diese Adresse lässt sich nicht laden (nur öffentliche https-Adressen).", "bild_adresse");
    case BildCode::gross: return handler_fehler(413, "Das Bild ist größer als 2 MB.", "bild_gross");
    case BildCode::format:
      return handler_fehler(415, "Das ist kein Bild im Format PNG, JPEG, WebP, GIF oder SVG.", "bild_format");
    case BildCode::laden: break;
  }
  return handler_fehler(502, "Das Bild ließ sich nicht laden.", "bild_laden");
}

}  // namespace

std::optional<BildAdresse> bild_adresse_teile(const std::string& url) {
  if (url.empty() || url.size() > BILD_ADRESSE_MAX_LAENGE) return std::nullopt;
  // Refuses control characters, the space and DEL. The cast matters where char is signed: bytes of
  // UTF-8 letters would be negative and be refused, although international host names need them.
  if (std::any_of(url.begin(), url.end(), [](char z) { return static_cast<unsigned char>(z) < 33 || z == 127; }))
    return std::nullopt;
  const auto teile = url_teile(url);
  // A port may be written out only if it is 443, the one the RESOLVE entry is made for.
  if (!teile || teile->schema != "https" || teile->hat_benutzer || (teile->port && *teile->port != 443))
    return std::nullopt;
  std::string host = klein(teile->host);
  while (host.ends_with('.')) host.pop_back();
  // An IPv6 host is kept without its brackets, the form in which ist_ip_text gets it here and
  // later; abrufen puts them back for the URL.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (!ist_ip_text(host)) return std::nullopt;
  } else {
    if (host.empty()) return std::nullopt;
    auto ascii = idna_ascii(host);
    if (!ascii || ascii->empty()) return std::nullopt;
    host = std::move(*ascii);
  }
  std::string ziel = teile->pfad;
  if (teile->abfrage) ziel += "?" + *teile->abfrage;
  return BildAdresse{std::move(host), std::move(ziel)};
}

BildErgebnis bild_von_adresse(const std::string& url, const BildOptionen& optionen) {
  curl_bereit();
  const auto ende = Uhr::now() + std::chrono::milliseconds(static_cast<long>(BILD_ADRESSE_GESAMT_S * 1000.0));
  std::string aktuell = url;
  // The bound is inclusive because the first fetch is no redirect: a limit of n allows n + 1
  // fetches. If the last one redirects again, the loop ends and the result is laden.
  for (int hop = 0; hop <= BILD_ADRESSE_WEITERLEITUNGEN; ++hop) {
    const auto adresse = bild_adresse_teile(aktuell);
    if (!adresse) return gescheitert(BildCode::adresse);
    const auto adressen = oeffentliche_adressen(*adresse, optionen.aufloeser);
    if (!adressen) return gescheitert(BildCode::adresse);
    Hop antwort = abrufen(*adresse, *adressen, ende, optionen);
    if (antwort.fehler) return gescheitert(*antwort.fehler);
    if (ist_weiterleitung(antwort.status)) {
      if (antwort.location.empty()) return gescheitert(BildCode::laden);
      // Location may be relative, so it is resolved against the address just fetched and not
      // against the one first sent.
      const auto naechste = url_aufgeloest(aktuell, antwort.location);
      if (!naechste) return gescheitert(BildCode::adresse);
      aktuell = *naechste;
      continue;
    }
    if (antwort.status != 200) return gescheitert(BildCode::laden);
    // The type is taken from the bytes themselves; a Content-Type header plays no part.
    auto typ = bild_art(antwort.bytes);
    if (!typ) return gescheitert(BildCode::format);
    return BildErgebnis{std::nullopt, std::move(*typ), std::move(antwort.bytes)};
  }
  return gescheitert(BildCode::laden);
}

HandlerAntwort bild_von_adresse_antwort(const nlohmann::json& koerper, const AbrufOptionen& abruf) {
  const auto url = koerper.is_object() ? koerper.find("url") : koerper.end();
  if (!koerper.is_object() || url == koerper.end() || !url->is_string()) return fehler_antwort(BildCode::adresse);
  const BildErgebnis ergebnis = bild_von_adresse(url->get<std::string>(), abruf.bild);
  if (ergebnis.fehler) return fehler_antwort(*ergebnis.fehler);
  // Base64 writes 4 characters for 3 bytes, so a 1.5 MB image becomes about 2 MB of text in the
  // answer.
  return HandlerAntwort{200, {{"typ", ergebnis.typ}, {"dataUrl", "data:" + ergebnis.typ + ";base64," + base64_schreiben(ergebnis.bytes)}}};
}

}  // namespace fieldreel::library
