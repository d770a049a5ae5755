/*
 * Wraps libcurl's C calls so that callers get C++ values, with failures shown as nullopt, false or
 * a text. URLs are split and joined by libcurl's own parser, and teil copies and frees each string
 * it hands out. https_get_setzen and zugang_setzen only set options on a handle that the caller
 * owns and runs.
 */
#include "common/curl_griff.hpp"

#include <exception>
#include <mutex>

namespace fieldreel {

void curl_bereit() {
  static std::once_flag einmal;
  // Threads arriving at the same time wait until the one initialisation has finished.
  std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string curl_fehlerart(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return "Host nicht gefunden";
    case CURLE_COULDNT_CONNECT: return "keine Verbindung";
    case CURLE_OPERATION_TIMEDOUT: return "Zeitlimit überschritten";
    case CURLE_PARTIAL_FILE: return "Übertragung unvollständig";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return "Verbindung abgebrochen";
    case CURLE_PEER_FAILED_VERIFICATION: return "Zertifikat nicht vertrauenswürdig";
    case CURLE_SSL_CONNECT_ERROR: return "TLS-Verbindung gescheitert";
    default: break;
  }
  std::string text = "libcurl: ";
  text.append(curl_easy_strerror(code));
  return text;
}

bool curl_anhaengen(CurlListe& liste, const std::string& eintrag) {
  curl_slist* neu = curl_slist_append(liste.get(), eintrag.c_str());
  // The list is still owned by liste and unchanged here, so the caller may go on with it.
  if (neu == nullptr) return false;
  // On success curl_slist_append returns the same head, or a new one for an empty list.
  liste.release();
  // Without the release before it, reset would free the old head, which is normally the very node
  // neu points to.
  liste.reset(neu);
  return true;
}

namespace {

std::optional<std::string> teil(CURLU* url, CURLUPart welcher) {
  char* text = nullptr;
  // Without flags a part missing from the URL is an error, not a default: "https" without a port
  // gives nullopt, and teile.port keeps its initial value.
  if (curl_url_get(url, welcher, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string wert(text);
  curl_free(text);
  return wert;
}

}  // namespace

std::optional<UrlTeile> url_teile(const std::string& url) {
  CurlUrl griff(curl_url());
  // Schemes libcurl cannot transfer are accepted too, so the caller can judge teile.schema itself.
  if (!griff || curl_url_set(griff.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  UrlTeile teile;
  teile.schema = teil(griff.get(), CURLUPART_SCHEME).value_or("");
  teile.host = teil(griff.get(), CURLUPART_HOST).value_or("");
  teile.hat_benutzer = teil(griff.get(), CURLUPART_USER).has_value() || teil(griff.get(), CURLUPART_PASSWORD).has_value();
  if (const auto port = teil(griff.get(), CURLUPART_PORT)) {
    try {
      teile.port = std::stol(*port);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  teile.pfad = teil(griff.get(), CURLUPART_PATH).value_or(std::string());
  if (teile.pfad.empty()) teile.pfad.push_back('/');
  teile.abfrage = teil(griff.get(), CURLUPART_QUERY);
  return teile;
}

std::optional<std::string> url_aufgeloest(const std::string& basis, const std::string& ziel) {
  CurlUrl griff(curl_url());
  // Setting a second URL on the same handle resolves it against the first: from the path "/x/y",
  // the target "z" leads to "/x/z".
  if (!griff || curl_url_set(griff.get(), CURLUPART_URL, basis.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_set(griff.get(), CURLUPART_URL, ziel.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  return teil(griff.get(), CURLUPART_URL);
}

void https_get_setzen(CURL* curl, const std::string& url) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  // A redirect is not followed but comes back as the answer, so the caller decides about its
  // target.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
}

void zugang_setzen(CURL* curl, const CurlZugang& zugang, CurlListe& halter) {
  if (!zugang.ca_datei.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, zugang.ca_datei.c_str());
  // libcurl keeps only the pointer to this list, so halter must live until the transfer is over.
  if (!zugang.verbinden_zu.empty() && curl_anhaengen(halter, zugang.verbinden_zu))
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, halter.get());
}

}  // namespace fieldreel
