#pragma once
// One request on its connection, as the handlers see it: the parsed head, the
// peer, reading (or dropping) the body, and writing the answer. Every answer
// writes the request's log line to the error output in the common log format.
//
// An Anfrage lives on its connection's thread and is not shared. Read and write
// failures of the socket are thrown as boost::system::system_error; the
// connection thread catches them (disconnects quietly).

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/html.hpp"
#include "server/http/abfrage.hpp"
#include "server/http/herkunft.hpp"
#include "server/http/socket_strom.hpp"

namespace fieldreel::http {

class Auslieferungen;
class Auslieferungsziel;

using Parser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;
using Kopfliste = std::vector<std::pair<std::string, std::string>>;

// A JSON body that could not be taken: the status and German message of the answer.
struct KoerperFehler {
  int status;
  std::string text;
};

inline constexpr std::size_t JSON_KOERPER_GRENZE_BYTES = 16 * 1024 * 1024;
inline constexpr std::size_t VERWERFEN_GRENZE_BYTES = 1024 * 1024;
inline constexpr std::chrono::milliseconds NACHLAUF_STILLE{1000};
inline constexpr std::chrono::milliseconds NACHLAUF_FRIST{30000};

inline constexpr const char* KOPFZEILE_UNGUELTIG = "Interner Fehler: ungültige Kopfzeile.";

// A handler gave a header name or value holding CR, LF or NUL, which would
// split the answer. sende_kopf has then written the 500 page KOPFZEILE_UNGUELTIG
// in place of the answer and throws this, so that no body follows; the
// connection thread logs it.
class UngueltigeKopfzeile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes one line (a line end is added) to the error output in a single write.
void fehlerausgabe_zeile(std::string_view zeile);

class Anfrage {
 public:
  Anfrage(SocketStrom& strom, boost::beast::flat_buffer& puffer, Parser& parser, std::string peer_adresse,
          Auslieferungen& auslieferungen, std::shared_ptr<Auslieferungsziel> ziel);

  std::string_view methode() const;
  // The request target as sent, and its path without query and fragment (not decoded).
  std::string_view ziel() const;
  const std::string& pfad() const { return pfad_; }
  // The query text after "?" (without fragment), empty when none.
  std::string_view abfrage() const;
  // The query's parameters, form-decoded (Abfrageparameter).
  Abfrageparameter parameter() const { return Abfrageparameter(abfrage()); }
  const Kopfzeilen& kopf() const;
  // The header's value, or nullopt when absent.
  std::optional<std::string_view> kopfwert(std::string_view name) const;
  const std::string& peer_adresse() const { return peer_adresse_; }
  // _von_hier: the peer is exactly 127.0.0.1.
  bool von_hier() const { return ist_von_hier(peer_adresse_); }
  // "GET /x HTTP/1.1", as it appears in the log line.
  const std::string& anfragezeile() const { return anfragezeile_; }

  // Content-Length as a 64-bit number, nullopt when absent (the parser has already
  // refused a header that is not a number or does not fit 64 bits).
  std::optional<std::uint64_t> content_length() const;

  // Reads up to laenge bytes of the body; fewer only at the end of the body (or
  // when the peer closes early). 0 at the end. Throws on time-out or socket failure.
  std::size_t lies_koerper(char* ziel, std::size_t laenge);
  // _read_json_body: reads the body in chunks and parses it. Bodies larger than
  // grenze_bytes are refused with 413 without being read (an announced length) or
  // as soon as the limit is passed; everything that is not JSON, an absent body,
  // a body that ends early or stalls, gives 400 UNGUELTIGES_JSON.
  std::variant<nlohmann::json, KoerperFehler> lies_json_koerper(std::size_t grenze_bytes = JSON_KOERPER_GRENZE_BYTES);
  // _verwirf_koerper: drops up to hoechstens bytes of the announced body, in reads
  // of at most 65536 bytes, stopping at the end, on a pause of a second, or on any
  // failure. Never throws.
  void verwirf_koerper(std::size_t hoechstens = VERWERFEN_GRENZE_BYTES);
  // Asks the connection to read and drop the rest of the announced body after
  // the answer is written, until its end, NACHLAUF_STILLE without data or
  // NACHLAUF_FRIST in total, before it closes. A browser that is still sending
  // a large upload reads the refusal then; closing on unread data would reset
  // the connection and its page would see a failed load instead of the answer.
  void rest_nach_antwort_verwerfen() { ist_nachlauf_gewuenscht_ = true; }
  // Run by the connection after the handler: the drain asked for above, or
  // nothing. Never throws.
  void nachlauf();

  // Writes status line, Server, Date, the given headers and the empty line; logs.
  // Fortsetzung::folgt when the body is written right after (head and body then
  // leave in one segment). A header name or value with CR, LF or NUL is never
  // written: the answer becomes a 500 page and UngueltigeKopfzeile is thrown.
  void sende_kopf(int status, const Kopfliste& kopfzeilen, Fortsetzung fortsetzung = Fortsetzung::keine);
  // Writes body bytes after sende_kopf.
  void sende_koerper(std::string_view daten);
  // _send_json: the value as ASCII JSON (\u escapes; invalid UTF-8 replaced).
  void sende_json(int status, const nlohmann::json& wert);
  // The standard HTML error page (no body for HEAD); logs "code N, message M".
  void sende_fehler(int status, std::string_view nachricht);
  // True once a status line has been written.
  bool hat_geantwortet() const { return status_.has_value(); }

  SocketStrom& strom() { return strom_; }
  Auslieferungen& auslieferungen() { return auslieferungen_; }
  const std::shared_ptr<Auslieferungsziel>& auslieferungsziel() const { return ziel_; }

 private:
  void protokolliere_(std::string_view text) const;

  SocketStrom& strom_;
  boost::beast::flat_buffer& puffer_;
  Parser& parser_;
  std::string peer_adresse_;
  Auslieferungen& auslieferungen_;
  std::shared_ptr<Auslieferungsziel> ziel_;
  std::string pfad_;
  std::string anfragezeile_;
  std::optional<int> status_;
  bool ist_nachlauf_gewuenscht_ = false;
};

// The JSON text of an answer: ASCII only, invalid UTF-8 replaced, never throws.
std::string json_text(const nlohmann::json& wert);

// A log line in the common log format: peer - - [time] text
std::string protokollzeile(std::string_view peer, std::string_view text);

}  // namespace fieldreel::http
