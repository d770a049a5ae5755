/*
 * Carries one request from its parsed head to its answer. Body reads go through lies_koerper,
 * which lends the caller's buffer to the parser; the JSON reader and both draining methods are
 * loops around it. Answers go through sende_kopf, which checks the headers, records the status and
 * logs before it writes, so a body may only be sent after it. The draining methods change the
 * stream's read limits for a while and put the earlier time limit back.
 */
#include "server/http/anfrage.hpp"

#include "common/antwort.hpp"
#include "common/datei.hpp"
#include "common/json_lesen.hpp"
#include "common/text.hpp"

#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include <array>
#include <ctime>
#include <string>
#include <unistd.h>

#include "server/http/http_zeit.hpp"
#include "server/http/pfade.hpp"
#include "server/http/socket_strom.hpp"

namespace fieldreel::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

std::string_view ansicht(beast::string_view text) { return {text.data(), text.size()}; }

// CR and LF would end the header line and start a header of the sender's
// choosing; a NUL cuts the line for many clients.
bool hat_steuerzeichen(std::string_view text) {
  // The explicit length 3 keeps the NUL in the search set; built from the plain literal, the view
  // would end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

void fehlerausgabe_zeile(std::string_view zeile) {
  std::string text(zeile);
  text += '\n';
  alles_schreiben(STDERR_FILENO, text);
}

std::string protokollzeile(std::string_view peer, std::string_view text) {
  std::string zeile(peer);
  zeile += " - - [";
  zeile += protokoll_zeit(std::time(nullptr));
  zeile += "] ";
  zeile += text;
  return zeile;
}

std::string json_text(const nlohmann::json& wert) {
  // The replace handler matters: by default dump throws on invalid UTF-8, for instance in a file
  // name.
  return wert.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

Anfrage::Anfrage(SocketStrom& strom, beast::flat_buffer& puffer, Parser& parser, std::string peer_adresse,
                 Auslieferungen& auslieferungen, std::shared_ptr<Auslieferungsziel> ziel)
    : strom_(strom),
      puffer_(puffer),
      parser_(parser),
      peer_adresse_(std::move(peer_adresse)),
      auslieferungen_(auslieferungen),
      ziel_(std::move(ziel)),
      pfad_(pfad_teil(ansicht(parser.get().target()))) {
  const unsigned version = parser.get().version();
  // The version is one number, 11 for HTTP/1.1, split by / 10 and % 10. this-> is needed because
  // the parameter ziel, already moved from, hides the method of that name.
  anfragezeile_ = std::string(methode()) + " " + std::string(this->ziel()) + " HTTP/" +
                  std::to_string(version / 10) + "." + std::to_string(version % 10);
}

std::string_view Anfrage::methode() const { return ansicht(parser_.get().method_string()); }
std::string_view Anfrage::ziel() const { return ansicht(parser_.get().target()); }

std::string_view Anfrage::abfrage() const {
  std::string_view text = ziel();
  const std::size_t frage = text.find('?');
  if (frage == std::string_view::npos) return {};
  text.remove_prefix(frage + 1);
  return text.substr(0, text.find('#'));
}

const Kopfzeilen& Anfrage::kopf() const { return parser_.get(); }

std::optional<std::string_view> Anfrage::kopfwert(std::string_view name) const {
  // Beast compares field names without regard to case, so "if-none-match" is found as well.
  auto it = kopf().find(beast::string_view(name.data(), name.size()));
  if (it == kopf().end()) return std::nullopt;
  return ansicht(it->value());
}

std::optional<std::uint64_t> Anfrage::content_length() const {
  auto it = kopf().find(bhttp::field::content_length);
  if (it == kopf().end()) return std::nullopt;
  return lies_u64(ansicht(it->value()));
}

std::size_t Anfrage::lies_koerper(char* ziel, std::size_t laenge) {
  // Once the message is complete, further calls return 0 without touching the socket, which is
  // what ends the callers' loops.
  if (parser_.is_done() || laenge == 0) return 0;
  auto& koerper = parser_.get().body();
  koerper.data = ziel;
  koerper.size = laenge;
  boost::system::error_code fehler;
  bhttp::read(strom_, puffer_, parser_, fehler);
  // The parser lowers size to the space still free: with 65536 offered and 60536 left over, 5000
  // bytes were read.
  const std::size_t gelesen = laenge - koerper.size;
  // Takes the caller's buffer away from the parser again, since it may be gone before the next
  // read.
  koerper.data = nullptr;
  koerper.size = 0;
  // need_buffer only means that the buffer is full while more body remains; it is the normal
  // result of a read in the middle of a large body.
  if (fehler == bhttp::error::need_buffer) return gelesen;
  // The peer closed before the announced end: what arrived counts, then the end.
  if (fehler == bhttp::error::partial_message || fehler == boost::asio::error::eof) return gelesen;
  if (fehler) throw boost::system::system_error(fehler);
  return gelesen;
}

std::variant<nlohmann::json, KoerperFehler> Anfrage::lies_json_koerper(std::size_t grenze_bytes) {
  const std::string zu_gross =
      "Die Anfrage ist zu groß (höchstens " + std::to_string(grenze_bytes / (1024 * 1024)) + " MB).";
  const auto laenge = content_length();
  // An announced length over the limit is refused before anything is stored. Part of the body is
  // still dropped first, so that the sender gets to the answer.
  if (laenge && *laenge > grenze_bytes) {
    verwirf_koerper();
    return KoerperFehler{413, zu_gross};
  }
  std::string text;
  std::array<char, 65536> block{};
  try {
    for (;;) {
      const std::size_t n = lies_koerper(block.data(), block.size());
      if (n == 0) break;
      // Checked before appending, so text never outgrows the limit even when no length was
      // announced. At the 16 MiB default, 16777216 bytes pass and one more gives 413.
      if (text.size() + n > grenze_bytes) {
        verwirf_koerper();
        return KoerperFehler{413, zu_gross};
      }
      text.append(block.data(), n);
    }
  } catch (const boost::system::system_error&) {
    return KoerperFehler{400, UNGUELTIGES_JSON};
  }
  // An early close looks like a normal end to lies_koerper, so only this comparison tells a
  // cut-off body from a complete one, even if the part received happens to parse.
  if (laenge && text.size() != *laenge) return KoerperFehler{400, UNGUELTIGES_JSON};
  auto wert = json_aus_koerper(text);
  if (wert.is_discarded()) return KoerperFehler{400, UNGUELTIGES_JSON};
  return wert;
}

void Anfrage::verwirf_koerper(std::size_t hoechstens) {
  const int vorher_ms = strom_.lese_zeitlimit_ms();
  // The minimum only ever shortens the wait: a limit of 300 ms stays, one of 30000 ms becomes 1000
  // ms.
  strom_.setze_lese_zeitlimit_ms(std::min(vorher_ms, 1000));
  std::array<char, 65536> block{};
  std::size_t verworfen = 0;
  try {
    while (verworfen < hoechstens) {
      // The last read is cut to what is left of hoechstens, so the total cannot pass it.
      const std::size_t n = lies_koerper(block.data(), std::min(block.size(), hoechstens - verworfen));
      if (n == 0) break;
      verworfen += n;
    }
  } catch (const boost::system::system_error&) {
    // A stalled or vanished sender: the refusal goes out anyway.
  }
  // Reached after a failure too, because the exception ends in the catch above.
  strom_.setze_lese_zeitlimit_ms(vorher_ms);
}

void Anfrage::nachlauf() {
  if (!ist_nachlauf_gewuenscht_) return;
  // Cleared first, so a second call does nothing.
  ist_nachlauf_gewuenscht_ = false;
  const int vorher_ms = strom_.lese_zeitlimit_ms();
  strom_.setze_lese_zeitlimit_ms(static_cast<int>(NACHLAUF_STILLE.count()));
  // The silence limit alone would let a sender that trickles bytes hold the thread indefinitely;
  // the fixed deadline bounds the whole drain.
  strom_.setze_lesefrist(Uhr::now() + NACHLAUF_FRIST);
  std::array<char, 65536> block{};
  try {
    while (lies_koerper(block.data(), block.size()) > 0) {
    }
  } catch (const boost::system::system_error&) {
    // Silence, the deadline or a vanished sender: the answer is already out.
  }
  strom_.setze_lesefrist(std::nullopt);
  strom_.setze_lese_zeitlimit_ms(vorher_ms);
}

void Anfrage::protokolliere_(std::string_view text) const {
  fehlerausgabe_zeile(protokollzeile(peer_adresse_, text));
}

void Anfrage::sende_kopf(int status, const Kopfliste& kopfzeilen, Fortsetzung fortsetzung) {
  // All headers are checked before the first byte is written, while the answer can still be
  // replaced. sende_fehler calls back into this method, but only with fixed header texts and a
  // length, so the recursion ends after one level.
  for (const auto& [name, wert] : kopfzeilen) {
    if (!hat_steuerzeichen(name) && !hat_steuerzeichen(wert)) continue;
    sende_fehler(500, KOPFZEILE_UNGUELTIG);
    throw UngueltigeKopfzeile("Kopfzeile mit CR, LF oder NUL nicht gesendet: " +
                              (hat_steuerzeichen(name) ? std::string("(Name mit Steuerzeichen)") : utf8_sicher(name)));
  }
  // Set before the write, so hat_geantwortet is already true when the socket fails midway and no
  // second answer is started on the same connection.
  status_ = status;
  protokolliere_("\"" + anfragezeile_ + "\" " + std::to_string(status) + " -");
  std::string kopf = "HTTP/1.0 " + std::to_string(status) + " " +
                     std::string(ansicht(bhttp::obsolete_reason(static_cast<bhttp::status>(status)))) + "\r\n";
  kopf += "Server: Fieldreel\r\n";
  kopf += "Date: " + http_datum(std::time(nullptr)) + "\r\n";
  for (const auto& [name, wert] : kopfzeilen) kopf += name + ": " + wert + "\r\n";
  kopf += "\r\n";
  boost::system::error_code fehler;
  strom_.sende(kopf.data(), kopf.size(), fehler, fortsetzung);
  if (fehler) throw boost::system::system_error(fehler);
}

void Anfrage::sende_koerper(std::string_view daten) {
  boost::system::error_code fehler;
  strom_.sende(daten.data(), daten.size(), fehler);
  if (fehler) throw boost::system::system_error(fehler);
}

void Anfrage::sende_json(int status, const nlohmann::json& wert) {
  // Serialised before the head, because Content-Length needs the byte count; the text is pure
  // ASCII.
  const std::string text = json_text(wert);
  sende_kopf(status,
             {{"Content-Type", "application/json; charset=utf-8"}, {"Content-Length", std::to_string(text.size())}},
             Fortsetzung::folgt);
  sende_koerper(text);
}

void Anfrage::sende_fehler(int status, std::string_view nachricht) {
  protokolliere_("code " + std::to_string(status) + ", message " + std::string(nachricht));
  // Only the page gets the escaped message; the log line above has it as given.
  const std::string text = html_maskiert(nachricht);
  const std::string code = std::to_string(status);
  const std::string seite =
      "<!DOCTYPE HTML>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>Fehler " + code +
      "</title>\n</head>\n<body>\n<h1>Fehler " + code + "</h1>\n<p>" + text + "</p>\n</body>\n</html>\n";
  // 1xx, 204 and 304 answers have no body, so they get length 0 and no page.
  const bool hat_seite = status >= 200 && status != 204 && status != 304;
  sende_kopf(status, {{"Connection", "close"},
                      {"Content-Type", "text/html;charset=utf-8"},
                      {"Content-Length", std::to_string(hat_seite ? seite.size() : 0)}});
  // HEAD still receives the length the page would have, but not the page itself.
  if (hat_seite && methode() != "HEAD") sende_koerper(seite);
}

}  // namespace fieldreel::http
