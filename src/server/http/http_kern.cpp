#include "server/http/http_kern.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include <atomic>
#include <limits>
#include <map>
#include <condition_variable>
#include <mutex>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <thread>

#include "server/http/anfrage.hpp"
#include "server/http/annahmeplaetze.hpp"
#include "server/http/auslieferungen.hpp"
#include "server/http/dateiauslieferung.hpp"
#include "server/http/herkunft.hpp"
#include "server/http/socket_strom.hpp"
#include "server/http/verbindungsfaeden.hpp"

namespace fieldreel::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

inline constexpr std::uint32_t KOPF_GRENZE_BYTES = 65536;
// While descriptors are scarce: how long a connection may wait for its request
// head, and how long accepting pauses after the system refused a descriptor.
inline constexpr std::chrono::milliseconds KNAPP_KOPF_FRIST{500};
inline constexpr std::chrono::milliseconds KNAPP_ANNAHME_PAUSE{50};
// How long descriptors count as scarce after the last refusal.
inline constexpr std::chrono::seconds KNAPP_DAUER{10};
// How long a surplus thread of the accept loop waits for a connection before it ends.
inline constexpr std::chrono::seconds ANNAHME_LEERLAUF{10};
// Threads blocked in accept() at the same time (see Annahmeplaetze).
inline constexpr std::size_t ANNAHME_PLAETZE = 4;

struct HttpKern::Zustand {
  Zustand(const Orte& o, std::shared_ptr<Auslieferungen> a, Verteiler v, HttpOptionen opt)
      : orte(o), auslieferungen(std::move(a)), verteiler(std::move(v)), optionen(opt), annehmer(io) {}

  const Orte& orte;
  const std::shared_ptr<Auslieferungen> auslieferungen;
  const Verteiler verteiler;
  const HttpOptionen optionen;
  asio::io_context io;               // only the acceptor's executor; nothing runs on it
  asio::ip::tcp::acceptor annehmer;  // binds and listens; closed by serve_forever (or shutdown without it)
  std::uint16_t port = 0;
  std::atomic<std::size_t> aktive{0};
  Verbindungsfaeden faeden;
  // Threads of the accept loop that are not serving a connection now. The one
  // that takes a connection while it is the last starts the next, so a new
  // connection always finds a thread in accept().
  std::atomic<std::size_t> annehmende{0};
  Annahmeplaetze plaetze{ANNAHME_PLAETZE, ANNAHME_LEERLAUF};
  std::atomic<bool> annahme_endet{false};
  std::atomic<bool> ist_knappheit_gemeldet{false};  // one log line per shortage

  // Descriptors are scarce until then (time since the clock's epoch); zero: not scarce.
  std::atomic<Uhr::duration::rep> knapp_bis{0};
  std::mutex koepfe_lock;  // guards wartende_koepfe
  // Connections still waiting for their request head, with the moment they
  // were accepted; while descriptors are scarce the oldest are cut.
  std::map<SocketStrom*, Uhr::time_point> wartende_koepfe;

  bool ist_knapp() const { return Uhr::now().time_since_epoch().count() < knapp_bis.load(); }

  std::mutex lauf_lock;  // guards laeuft and beendet
  std::condition_variable lauf_ende;
  bool laeuft = false;
  bool beendet = false;
};

namespace {

using ZustandPtr = std::shared_ptr<HttpKern::Zustand>;

// The first line of whatever arrived, for the log line of a request that could
// not be parsed.
std::string erste_zeile(const beast::flat_buffer& puffer) {
  const auto daten = puffer.data();
  std::string_view text(static_cast<const char*>(daten.data()), daten.size());
  text = text.substr(0, std::min(text.find_first_of("\r\n"), std::size_t{200}));
  std::string ergebnis;
  for (char zeichen : text) ergebnis += (zeichen >= 0x20 && zeichen < 0x7f) ? zeichen : '?';
  return ergebnis;
}

void verbotene_herkunft(Anfrage& anfrage) {
  anfrage.sende_json(403, {{"error", NUR_EIGENE_OBERFLAECHE}});
}

void behandeln(Anfrage& anfrage, const HttpKern::Zustand& zustand) {
  const std::string_view methode = anfrage.methode();
  const bool nur_lokal = zustand.optionen.nur_lokaler_host;
  if (methode == "GET" || methode == "HEAD") {
    // _fremder_host
    if (nur_lokal) {
      const bool api = anfrage.pfad().rfind("/api/", 0) == 0;
      if (!ist_lokaler_host(anfrage.kopf()) || (api && !ist_eigene_get_anfrage(anfrage.kopf()))) {
        verbotene_herkunft(anfrage);
        return;
      }
    }
    if (methode == "GET" && zustand.verteiler.get && zustand.verteiler.get(anfrage)) return;
    datei_ausliefern(anfrage, zustand.orte, methode == "HEAD" ? NurKopf::ja : NurKopf::nein);
    return;
  }
  if (methode == "POST") {
    if (nur_lokal) {
      const Koerperart art =
          zustand.verteiler.post_koerper ? zustand.verteiler.post_koerper(anfrage.pfad()) : Koerperart::json;
      const bool json_pflicht = art == Koerperart::json || art == Koerperart::json_selbst;
      const bool erlaubt = art == Koerperart::roh ? ist_eigene_roh_anfrage(anfrage.kopf())
                                                  : ist_eigene_json_anfrage(anfrage.kopf(), json_pflicht);
      if (!erlaubt) {
        // A raw upload may be large: its sender reads the refusal only when the
        // rest is drained after it (Anfrage::nachlauf).
        if (art == Koerperart::roh) {
          anfrage.rest_nach_antwort_verwerfen();
        } else {
          anfrage.verwirf_koerper();
        }
        verbotene_herkunft(anfrage);
        return;
      }
    }
    if (zustand.verteiler.post && zustand.verteiler.post(anfrage)) return;
    anfrage.verwirf_koerper();
    anfrage.sende_fehler(404, "Not Found");
    return;
  }
  anfrage.sende_fehler(501, "Unsupported method ('" + std::string(methode) + "')");
}

// Registers a connection as waiting for its head while the object lives, so
// that a shortage of descriptors may cut it (see knappheit_melden).
class KopfWarten {
 public:
  KopfWarten(HttpKern::Zustand& zustand, SocketStrom& strom, Uhr::time_point seit) : zustand_(zustand), strom_(strom) {
    std::lock_guard sperre(zustand_.koepfe_lock);
    zustand_.wartende_koepfe.emplace(&strom_, seit);
  }
  ~KopfWarten() {
    std::lock_guard sperre(zustand_.koepfe_lock);
    zustand_.wartende_koepfe.erase(&strom_);
  }
  KopfWarten(const KopfWarten&) = delete;
  KopfWarten& operator=(const KopfWarten&) = delete;

 private:
  HttpKern::Zustand& zustand_;
  SocketStrom& strom_;
};

// The system refused a descriptor: descriptors count as scarce for a while, so
// new connections get a short head deadline, and connections that have waited
// longer than that for their head are cut now, which frees their descriptors
// for requests that come with a head (slowloris and idle connections otherwise
// hold them for the whole idle limit). Logged once per shortage.
void knappheit_melden(HttpKern::Zustand& zustand, int fehler_nummer) {
  zustand.knapp_bis.store((Uhr::now() + KNAPP_DAUER).time_since_epoch().count());
  if (!zustand.ist_knappheit_gemeldet.exchange(true)) {
    fehlerausgabe_zeile(std::string("Keine Deskriptoren mehr frei (") + (fehler_nummer == ENFILE ? "ENFILE" : "EMFILE") +
                        "): Annahme kurz angehalten, wartende Verbindungen ohne Anfrage werden getrennt");
  }
  const auto grenze = Uhr::now() - KNAPP_KOPF_FRIST;
  std::lock_guard sperre(zustand.koepfe_lock);
  for (const auto& [strom, seit] : zustand.wartende_koepfe) {
    if (seit < grenze) strom->abschneiden();
  }
}

void verbindung_bedienen(const ZustandPtr& zustand, int fd, const std::string& peer) {
  std::string anfragezeile = "-";
  try {
    SocketStrom strom(fd, zustand->optionen.lese_zeitlimit_ms, zustand->optionen.sende_zeitlimit_ms);
    auto ziel = std::make_shared<Auslieferungsziel>(strom);
    // Whatever ends this scope, no cut may reach the descriptor once it is closed.
    struct Schliessen {
      Auslieferungsziel& ziel;
      SocketStrom& strom;
      ~Schliessen() {
        ziel.socket_schliesst();
        ::shutdown(strom.fd(), SHUT_WR);
      }
    } schliessen{*ziel, strom};

    beast::flat_buffer puffer;
    Parser parser;
    parser.header_limit(KOPF_GRENZE_BYTES);
    // No limit in the parser (the handlers set their own); boost::none would trip
    // Beast 1.74, which compares the length against the empty optional.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    const auto angenommen = Uhr::now();
    const auto kopf_frist = zustand->ist_knapp() ? KNAPP_KOPF_FRIST
                                                 : std::chrono::milliseconds(zustand->optionen.lese_zeitlimit_ms);
    strom.setze_lesefrist(angenommen + kopf_frist);
    boost::system::error_code fehler;
    {
      KopfWarten warten(*zustand, strom, angenommen);
      bhttp::read_header(strom, puffer, parser, fehler);
    }
    strom.setze_lesefrist(std::nullopt);
    if (fehler) {
      if (puffer.size() == 0 || ist_trennungsfehler(fehler) || ist_zeitueberschreitung(fehler)) return;
      anfragezeile = erste_zeile(puffer);
      const int status = fehler == bhttp::error::header_limit ? 431 : 400;
      const std::string text = status == 431 ? "Request header too large" : "Bad request (" + fehler.message() + ")";
      fehlerausgabe_zeile(protokollzeile(peer, "code " + std::to_string(status) + ", message " + text));
      fehlerausgabe_zeile(protokollzeile(peer, "\"" + anfragezeile + "\" " + std::to_string(status) + " -"));
      const std::string antwort = "HTTP/1.0 " + std::to_string(status) +
                                  (status == 431 ? " Request Header Fields Too Large" : " Bad Request") +
                                  "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
      strom.sende(antwort.data(), antwort.size(), fehler);
      return;
    }
    Anfrage anfrage(strom, puffer, parser, peer, *zustand->auslieferungen, ziel);
    anfragezeile = anfrage.anfragezeile();
    behandeln(anfrage, *zustand);
    anfrage.nachlauf();
  } catch (const boost::system::system_error& fehler) {
    if (!ist_trennungsfehler(fehler.code()) && !ist_zeitueberschreitung(fehler.code())) {
      fehlerausgabe_zeile(protokollzeile(peer, "Fehler bei \"" + anfragezeile + "\": " + fehler.what()));
    }
  } catch (const std::exception& fehler) {
    fehlerausgabe_zeile(protokollzeile(peer, "Fehler bei \"" + anfragezeile + "\": " + fehler.what()));
  } catch (...) {
    fehlerausgabe_zeile(protokollzeile(peer, "Fehler bei \"" + anfragezeile + "\": unbekannte Ausnahme"));
  }
}

std::string peer_text(const sockaddr_storage& adresse) {
  char text[INET6_ADDRSTRLEN] = {};
  if (adresse.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(adresse);
    if (::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) != nullptr) return text;
  } else if (adresse.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(adresse);
    if (::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) != nullptr) return text;
  }
  return "-";
}

void annahme_lauf(const ZustandPtr& zustand);

// Another thread for the accept loop. When none can be started (resources
// exhausted), new connections wait in the listen queue until a thread of the
// loop has finished its connection.
void annehmer_starten(const ZustandPtr& zustand) {
  ++zustand->annehmende;
  try {
    zustand->faeden.starten([zustand] { annahme_lauf(zustand); });
  } catch (const std::system_error& start_fehler) {
    --zustand->annehmende;
    fehlerausgabe_zeile(std::string("Kein weiterer Annahme-Faden: ") + start_fehler.what());
  }
}

// Leaves the loop after the idle limit of accept, unless this is the last thread
// in it (someone must always accept).
bool ueberzaehlig_gehen(HttpKern::Zustand& zustand) {
  std::size_t anzahl = zustand.annehmende.load();
  while (anzahl > 1) {
    if (zustand.annehmende.compare_exchange_weak(anzahl, anzahl - 1)) return true;
  }
  return false;
}

// accept4 reports a lack of descriptors before it looks at the listen queue: only
// a connection that is waiting makes it a shortage. Waits up to the pause either way.
void ohne_deskriptor_warten(HttpKern::Zustand& zustand, int fehler_nummer) {
  pollfd lauschend{zustand.annehmer.native_handle(), POLLIN, 0};
  const int bereit = ::poll(&lauschend, 1, static_cast<int>(KNAPP_ANNAHME_PAUSE.count()));
  if (bereit <= 0 || zustand.annahme_endet.load()) return;
  knappheit_melden(zustand, fehler_nummer);
  std::this_thread::sleep_for(KNAPP_ANNAHME_PAUSE);
}

// One connection from the listening socket (blocking accept4: the kernel wakes
// one waiting thread per connection, which then reads the request itself, with
// no hand-over to another thread). The new socket is non-blocking and
// close-on-exec from the same call. Returns -1 when this thread is to leave the
// loop: the server stops, or it idled and others still accept.
int verbindung_annehmen(HttpKern::Zustand& zustand, std::string& peer) {
  const int lauschend = zustand.annehmer.native_handle();
  for (;;) {
    const auto platz = zustand.plaetze.nehmen();
    if (platz == Annahmeplaetze::Ergebnis::ende) {
      --zustand.annehmende;
      return -1;
    }
    if (platz == Annahmeplaetze::Ergebnis::leerlauf) {
      if (ueberzaehlig_gehen(zustand)) return -1;
      continue;
    }
    sockaddr_storage adresse{};
    socklen_t laenge = sizeof adresse;
    const int fd =
        ::accept4(lauschend, reinterpret_cast<sockaddr*>(&adresse), &laenge, SOCK_NONBLOCK | SOCK_CLOEXEC);
    const int nummer = errno;
    zustand.plaetze.freigeben();
    if (fd >= 0) {
      if (zustand.ist_knappheit_gemeldet.load(std::memory_order_relaxed) && !zustand.ist_knapp()) {
        zustand.ist_knappheit_gemeldet.store(false);
      }
      peer = peer_text(adresse);
      return fd;
    }
    if (nummer == EAGAIN || nummer == EWOULDBLOCK) {
      // The idle limit of accept (SO_RCVTIMEO) has passed.
      if (ueberzaehlig_gehen(zustand)) return -1;
    } else if (nummer == EMFILE || nummer == ENFILE) {
      ohne_deskriptor_warten(zustand, nummer);
    } else if (nummer == ENOBUFS || nummer == ENOMEM) {
      std::this_thread::sleep_for(KNAPP_ANNAHME_PAUSE);
    }
    // EINTR, a connection aborted before it was taken, or a network error of
    // that one connection: the next accept goes on. After the listening socket
    // was shut down (EINVAL) the next place is refused.
  }
}

// A thread of the accept loop: takes a connection, serves it, and accepts again.
void annahme_lauf(const ZustandPtr& zustand) {
  std::string peer;
  for (;;) {
    const int fd = verbindung_annehmen(*zustand, peer);
    if (fd < 0) return;
    ++zustand->aktive;
    if (--zustand->annehmende == 0) annehmer_starten(zustand);
    verbindung_bedienen(zustand, fd, peer);
    ++zustand->annehmende;
    --zustand->aktive;
  }
}

}  // namespace

HttpKern::HttpKern(const Orte& orte, std::shared_ptr<Auslieferungen> auslieferungen, Verteiler verteiler, HttpOptionen optionen,
                   const std::string& host, std::uint16_t port)
    : zustand_(std::make_shared<Zustand>(orte, std::move(auslieferungen), std::move(verteiler), optionen)) {
  boost::system::error_code fehler;
  auto pruefen = [&](const char* schritt) {
    if (!fehler) return;
    throw std::system_error(std::error_code(fehler.value(), std::system_category()),
                            std::string(schritt) + " " + host + ":" + std::to_string(port));
  };
  const auto ip = asio::ip::make_address(host, fehler);
  pruefen("Adresse");
  const asio::ip::tcp::endpoint adresse(ip, port);
  auto& annehmer = zustand_->annehmer;
  annehmer.open(adresse.protocol(), fehler);
  pruefen("Socket");
  annehmer.set_option(asio::socket_base::reuse_address(true), fehler);
  pruefen("Socket");
  annehmer.bind(adresse, fehler);
  pruefen("Binden an");
  annehmer.listen(asio::socket_base::max_listen_connections, fehler);
  pruefen("Lauschen auf");
  // accept() blocks (the threads of the accept loop wait in it) and gives up
  // after the idle limit, so that threads no longer needed can end.
  const timeval leerlauf{ANNAHME_LEERLAUF.count(), 0};
  if (::setsockopt(annehmer.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &leerlauf, sizeof leerlauf) != 0) {
    fehler.assign(errno, boost::system::system_category());
    pruefen("Socket");
  }
  zustand_->port = annehmer.local_endpoint(fehler).port();
  pruefen("Socket");
}

HttpKern::~HttpKern() { shutdown(); }

void HttpKern::serve_forever() {
  auto& zustand = *zustand_;
  std::unique_lock<std::mutex> sperre(zustand.lauf_lock);
  if (zustand.beendet || zustand.laeuft) return;
  zustand.laeuft = true;
  sperre.unlock();
  annehmer_starten(zustand_);
  sperre.lock();
  zustand.lauf_ende.wait(sperre, [&] { return zustand.beendet; });
  sperre.unlock();

  // Shutting the listening socket down wakes the threads blocked in accept()
  // (which then fail at once); it is closed once none is inside.
  zustand.annahme_endet.store(true);
  zustand.plaetze.beenden([&] { ::shutdown(zustand.annehmer.native_handle(), SHUT_RD); },
                          [&] {
                            boost::system::error_code ignoriert;
                            zustand.annehmer.close(ignoriert);
                          });

  sperre.lock();
  zustand.laeuft = false;
  sperre.unlock();
  zustand.lauf_ende.notify_all();
}

void HttpKern::shutdown() {
  zustand_->faeden.beenden();
  std::unique_lock<std::mutex> sperre(zustand_->lauf_lock);
  zustand_->beendet = true;
  if (!zustand_->laeuft) {
    boost::system::error_code ignoriert;
    if (zustand_->annehmer.is_open()) zustand_->annehmer.close(ignoriert);
    return;
  }
  zustand_->lauf_ende.notify_all();
  zustand_->lauf_ende.wait(sperre, [this] { return !zustand_->laeuft; });
}

std::uint16_t HttpKern::port() const { return zustand_->port; }

std::size_t HttpKern::aktive_verbindungen() const { return zustand_->aktive.load(); }

}  // namespace fieldreel::http
