#pragma once
// The single-instance probe of start-up: is the local port free, held by a
// running Fieldreel, or held by some other program?
//
// Both functions block the calling thread (probe: at most about 1 s connect plus
// 2 s per read; start_pruefen: up to four probes with a pause between them).
// Neither throws. They keep no state and may run on any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace fieldreel::shell {

// Message when a Fieldreel already answers on the port; "{version}" becomes
// " (Version x)" when the running instance reports a non-empty version. There is
// no store edition on Linux, so no paragraph about two installed editions.
inline constexpr const char* LAEUFT_BEREITS_TEXT =
    "Fieldreel läuft bereits{version}.\n\n"
    "Bitte das geöffnete Fenster benutzen – es kann hinter anderen Fenstern, minimiert oder auf dem "
    "zweiten Bildschirm liegen.";

// Message when another program holds the port; "{port}" becomes the port number.
inline constexpr const char* PORT_BELEGT_TEXT =
    "Fieldreel kann nicht starten: Ein anderes Programm benutzt auf diesem Rechner die Verbindung "
    "127.0.0.1:{port}, die Fieldreel braucht.\n\n"
    "Bitte das andere Programm beenden oder den Rechner neu starten.";

inline constexpr int PRUEF_VERSUCHE = 4;
inline constexpr std::chrono::milliseconds PRUEF_PAUSE{1000};
inline constexpr std::chrono::milliseconds PRUEF_VERBINDEN_ZEIT{1000};
inline constexpr std::chrono::milliseconds PRUEF_LESE_ZEIT{2000};
inline constexpr std::size_t PRUEF_ANTWORT_GRENZE_BYTES = 262144;
inline constexpr std::size_t PRUEF_LESE_BLOCK_BYTES = 65536;

std::string laeuft_bereits_text(const std::optional<std::string>& version);
std::string port_belegt_text(std::uint16_t port);

// Result of one probe. version is set only when a Fieldreel answered; it is
// empty when that instance reports no version.
struct Portbelegung {
  bool ist_belegt = false;
  std::optional<std::string> version;
};

// One probe: connect (time-out zeit), send "GET /api/version HTTP/1.0" with Host
// and "Sec-Fetch-Site: same-origin", read up to 262144 bytes with 2 s per read.
// Nobody listening → {false, none}; a 200 answer with a JSON body → {true,
// version or ""}; anything else (other status, no HTTP, time-out, not JSON) →
// {true, none}.
Portbelegung port_belegt(std::uint16_t port, const std::string& host = "127.0.0.1",
                         std::chrono::milliseconds zeit = PRUEF_VERBINDEN_ZEIT);

// Shows one start-up message (see meldung.hpp for the default).
using Zeigen = std::function<void(const std::string& text)>;

// Probes up to `versuche` times with `pause` between busy results. Returns true
// as soon as the port is free. After the last busy result it logs the reason,
// shows LAEUFT_BEREITS_TEXT or PORT_BELEGT_TEXT through `zeigen` and returns false.
bool start_pruefen(std::uint16_t port, const Zeigen& zeigen, int versuche = PRUEF_VERSUCHE,
                   std::chrono::milliseconds pause = PRUEF_PAUSE, const std::string& host = "127.0.0.1");

}  // namespace fieldreel::shell
