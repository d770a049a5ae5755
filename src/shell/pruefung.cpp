/*
 * Finds out by a small HTTP request who holds a local port, and turns the answer into a go-ahead
 * or a message. start_pruefen repeats port_belegt until the port is free or the attempts are used
 * up. Within one probe, connect, write and reads run one after another on a private io_context,
 * each through mit_frist, and share one finished flag and one error code. version_aus_antwort then
 * separates a Fieldreel from another program, which decides the message shown.
 */
#include "shell/pruefung.hpp"

#include <utility>

#include <boost/asio.hpp>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/json_lesen.hpp"
#include "common/protokoll.hpp"

namespace fieldreel::shell {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Replaces the first occurrence only; a text without the placeholder comes back unchanged.
std::string ersetzen(std::string text, std::string_view platzhalter, std::string_view wert) {
  const auto stelle = text.find(platzhalter);
  if (stelle != std::string::npos) text.replace(stelle, platzhalter.size(), wert);
  return text;
}

// Runs the io_context until the started operation has finished or the time is
// up; on time-out the socket is closed (cancelling the operation). Returns the
// operation's result, or timed_out.
error_code mit_frist(asio::io_context& io, tcp::socket& sock, std::chrono::milliseconds frist,
                     const bool& fertig, const error_code& ergebnis) {
  // An io_context that has run out of work stays stopped, so without restart the next step would
  // return at once.
  io.restart();
  io.run_for(frist);
  if (fertig) return ergebnis;
  error_code egal;
  sock.close(egal);
  io.restart();
  // Lets the cancelled handler run now: it holds references to the caller's local variables and
  // must not stay queued.
  io.run();
  return asio::error::timed_out;
}

// The version of a Fieldreel's answer, or none when the answer is not one.
std::optional<std::string> version_aus_antwort(const std::string& antwort) {
  const auto trenner = antwort.find("\r\n\r\n");
  const std::string kopf = antwort.substr(0, trenner);
  if (kopf.rfind("HTTP/", 0) != 0) return std::nullopt;
  // The added space lets a status line without a reason phrase, "HTTP/1.0 200", still match " 200
  // ".
  const std::string erste_zeile = kopf.substr(0, kopf.find("\r\n")) + " ";
  if (erste_zeile.find(" 200 ") == std::string::npos) return std::nullopt;
  if (trenner == std::string::npos) return std::nullopt;
  const auto daten = json_aus_koerper(std::string_view(antwort).substr(trenner + 4));
  if (daten.is_discarded() || !daten.is_object()) return std::nullopt;
  const auto eintrag = daten.find("version");
  // A JSON object without a version still counts as a Fieldreel, hence the empty string and not
  // none. A version that is no string is given as its JSON text, so 3 becomes "3".
  if (eintrag == daten.end() || eintrag->is_null()) return std::string();
  return eintrag->is_string() ? eintrag->get<std::string>() : eintrag->dump();
}

}  // namespace

std::string laeuft_bereits_text(const std::optional<std::string>& version) {
  const std::string teil = version && !version->empty() ? " (Version " + *version + ")" : "";
  return ersetzen(LAEUFT_BEREITS_TEXT, "{version}", teil);
}

std::string port_belegt_text(std::uint16_t port) {
  return ersetzen(PORT_BELEGT_TEXT, "{port}", std::to_string(port));
}

// The connect is the dividing line: if it fails the port counts as free, and after it each failure
// counts as busy. An unexpected exception also gives busy, so start-up does not go ahead on an
// unclear result.
Portbelegung port_belegt(std::uint16_t port, const std::string& host, std::chrono::milliseconds zeit) {
  try {
    asio::io_context io;
    tcp::socket sock(io);
    bool fertig = false;
    error_code ergebnis;
    // The open parameter list fits both uses: async_connect also passes an endpoint, async_write a
    // byte count. fertig must be reset before each new operation, or mit_frist would take the old
    // result for the new one.
    auto merken = [&](const error_code& e, auto&&...) {
      ergebnis = e;
      fertig = true;
    };

    error_code fehler;
    auto adressen = tcp::resolver(io).resolve(host, std::to_string(port), fehler);
    if (fehler || adressen.empty()) return {false, std::nullopt};
    asio::async_connect(sock, adressen, merken);
    if (mit_frist(io, sock, zeit, fertig, ergebnis)) return {false, std::nullopt};

    const std::string anfrage = "GET /api/version HTTP/1.0\r\nHost: " + host + ":" + std::to_string(port) +
                                "\r\nSec-Fetch-Site: same-origin\r\n\r\n";
    fertig = false;
    asio::async_write(sock, asio::buffer(anfrage), merken);
    if (mit_frist(io, sock, PRUEF_LESE_ZEIT, fertig, ergebnis)) return {true, std::nullopt};

    std::string antwort;
    std::vector<char> block(PRUEF_LESE_BLOCK_BYTES);
    // The limit is tested before a read, so the answer can exceed it by up to one block less a
    // byte. On reaching it, whatever has arrived is evaluated.
    while (antwort.size() < PRUEF_ANTWORT_GRENZE_BYTES) {
      fertig = false;
      std::size_t gelesen = 0;
      sock.async_read_some(asio::buffer(block), [&](const error_code& e, std::size_t n) {
        ergebnis = e;
        gelesen = n;
        fertig = true;
      });
      const error_code e = mit_frist(io, sock, PRUEF_LESE_ZEIT, fertig, ergebnis);
      antwort.append(block.data(), gelesen);
      // End of stream is the normal end of an HTTP/1.0 answer; other errors discard what was read.
      if (e == asio::error::eof) break;
      if (e) return {true, std::nullopt};
    }
    return {true, version_aus_antwort(antwort)};
  } catch (...) {
    return {true, std::nullopt};
  }
}

bool start_pruefen(std::uint16_t port, const Zeigen& zeigen, int versuche, std::chrono::milliseconds pause,
                   const std::string& host) {
  Portbelegung letzte;
  for (int versuch = 1; versuch <= versuche; ++versuch) {
    letzte = port_belegt(port, host);
    if (!letzte.ist_belegt) return true;
    // No pause follows the last attempt: four attempts wait three times.
    if (versuch < versuche) std::this_thread::sleep_for(pause);
  }
  if (letzte.version) {
    // The question mark appears in the log only; the message shown drops the whole bracket for an
    // empty version.
    const std::string angezeigt = letzte.version->empty() ? "?" : *letzte.version;
    protokoll("Start abgebrochen: Fieldreel laeuft bereits (Version " + angezeigt + ") auf Port " +
              std::to_string(port));
    zeigen(laeuft_bereits_text(letzte.version));
  } else {
    protokoll("Start abgebrochen: Port " + std::to_string(port) + " von einem anderen Programm belegt");
    zeigen(port_belegt_text(port));
  }
  return false;
}

}  // namespace fieldreel::shell
