#pragma once
// What every libcurl transfer of the program shares: the handles owned by
// unique_ptr, the one global initialisation, the German kind of a failure,
// and how a transfer is made to trust and reach a server of the tests.
//
// The trust settings (CurlZugang) exist only in code: production leaves them
// empty, tests hand in their CA and a CONNECT_TO entry. They are never read
// from the settings file.
//
// Thread-safe: curl_bereit may be called from any thread, any number of times.

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace fieldreel {

struct CurlLoeschen {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlListeLoeschen {
  void operator()(curl_slist* liste) const { curl_slist_free_all(liste); }
};
using CurlHandle = std::unique_ptr<CURL, CurlLoeschen>;
using CurlListe = std::unique_ptr<curl_slist, CurlListeLoeschen>;
struct CurlUrlLoeschen {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlLoeschen>;

// Runs curl_global_init once per process, before the first handle.
void curl_bereit();

// A short German name of libcurl's kind of failure, never holding the address.
std::string curl_fehlerart(CURLcode code);

// Appends eintrag to liste (created when empty); false when libcurl refuses it.
bool curl_anhaengen(CurlListe& liste, const std::string& eintrag);

// An absolute address split by libcurl's parser, nothing decoded. nullopt when
// it does not parse, including a port part that is no number of 1 to 65535.
struct UrlTeile {
  std::string schema;               // lower case
  std::string host;                 // as written; an IPv6 address keeps its brackets
  bool hat_benutzer = false;        // a user name or a password, even an empty one
  std::optional<long> port;         // absent when the address names none
  std::string pfad;                 // "/" when empty
  std::optional<std::string> abfrage;  // the text after "?", when there is one
};
std::optional<UrlTeile> url_teile(const std::string& url);

// ziel resolved against basis (both as libcurl reads them); nullopt when either fails.
std::optional<std::string> url_aufgeloest(const std::string& basis, const std::string& ziel);

// Sets up a plain GET of url over HTTPS only, HTTP/1.1, with redirects left
// to the caller (never followed by libcurl) and no signals (request threads).
void https_get_setzen(CURL* curl, const std::string& url);

// How a transfer trusts and reaches its server. Production: both empty.
struct CurlZugang {
  std::string ca_datei;      // the only trusted CA (PEM); empty: the system's
  std::string verbinden_zu;  // libcurl CONNECT_TO entry "host:443:addr:port"; empty: none
};

// Sets CURLOPT_CAINFO and CURLOPT_CONNECT_TO from zugang. The list for
// CONNECT_TO is kept in halter, which must outlive the transfer.
void zugang_setzen(CURL* curl, const CurlZugang& zugang, CurlListe& halter);

}  // namespace fieldreel
