#pragma once
// A connected TCP socket as a blocking stream with time-outs, for Beast's
// synchronous reads (SyncReadStream) and for the server's own writes.
//
// Asio's synchronous operations ignore SO_RCVTIMEO, so every read and write here
// waits with poll() and gives up with ETIMEDOUT when nothing moves for the idle
// limit, or when the optional absolute deadline has passed. Sends use
// MSG_NOSIGNAL; file bodies go out with sendfile() while SIGPIPE is blocked on the
// calling thread (blocked at its first file send and left so; a pending SIGPIPE
// caused by sendfile is consumed), so a peer that went away never raises the
// signal.
//
// Not thread-safe, except abschneiden(), which another thread may call at any time
// while the owner still holds the socket (see Auslieferungsziel).

#include <boost/asio/buffer.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace fieldreel::http {

using Uhr = std::chrono::steady_clock;

// Whether more bytes of the same answer follow a write at once.
enum class Fortsetzung { keine, folgt };

class SocketStrom {
 public:
  // Takes ownership of fd; the destructor closes it.
  SocketStrom(int fd, int lese_zeitlimit_ms, int sende_zeitlimit_ms);
  ~SocketStrom();
  SocketStrom(const SocketStrom&) = delete;
  SocketStrom& operator=(const SocketStrom&) = delete;

  int fd() const { return fd_; }

  // An absolute deadline for all reads from now on (the request head), or none.
  void setze_lesefrist(std::optional<Uhr::time_point> frist) { lesefrist_ = frist; }
  // The idle limit of later reads (draining a refused body waits less).
  void setze_lese_zeitlimit_ms(int ms) { lese_zeitlimit_ms_ = ms; }
  int lese_zeitlimit_ms() const { return lese_zeitlimit_ms_; }

  // SyncReadStream: reads at least one byte into the first non-empty buffer.
  // End of stream gives boost::asio::error::eof.
  template <typename MutableBufferSequence>
  std::size_t read_some(const MutableBufferSequence& puffer, boost::system::error_code& fehler) {
    for (auto it = boost::asio::buffer_sequence_begin(puffer); it != boost::asio::buffer_sequence_end(puffer);
         ++it) {
      boost::asio::mutable_buffer stueck(*it);
      if (stueck.size() > 0) return lies_(stueck.data(), stueck.size(), fehler);
    }
    fehler = {};
    return 0;
  }
  template <typename MutableBufferSequence>
  std::size_t read_some(const MutableBufferSequence& puffer) {
    boost::system::error_code fehler;
    std::size_t n = read_some(puffer, fehler);
    if (fehler) throw boost::system::system_error(fehler);
    return n;
  }

  // Writes all bytes or fails. Fortsetzung::folgt marks more data coming right
  // after (MSG_MORE: a head is sent together with the start of its body).
  void sende(const void* daten, std::size_t laenge, boost::system::error_code& fehler,
             Fortsetzung fortsetzung = Fortsetzung::keine);
  // Sends laenge bytes of the file datei_fd from offset on, in blocks of at most
  // block_bytes. Returns the bytes sent; a file that ends early stops the copy
  // without an error.
  std::uint64_t sende_datei(int datei_fd, std::uint64_t offset, std::uint64_t laenge, std::size_t block_bytes,
                            boost::system::error_code& fehler);

  // Ends the connection at once: bytes still queued for the peer are dropped
  // (SO_LINGER 0, so the owner's close sends a reset instead of draining them)
  // and the connection is shut down in both directions, which wakes a blocked
  // send. No close: the owner closes.
  void abschneiden() noexcept;

 private:
  std::size_t lies_(void* ziel, std::size_t laenge, boost::system::error_code& fehler);
  // After a non-blocking call failed with errno nummer: true when the call should
  // be tried again (interrupted, or the event came in time); false with fehler set
  // on any other failure or on time-out.
  bool nochmal_nach_(int nummer, short ereignis, int zeitlimit_ms, std::optional<Uhr::time_point> frist,
                     boost::system::error_code& fehler);

  int fd_;
  int lese_zeitlimit_ms_;
  int sende_zeitlimit_ms_;
  std::optional<Uhr::time_point> lesefrist_;
};

// True for the errors that only mean the peer stopped listening: connection reset,
// connection aborted, broken pipe (and the end of the stream).
bool ist_trennungsfehler(const boost::system::error_code& fehler);
// True for a time-out of this stream.
bool ist_zeitueberschreitung(const boost::system::error_code& fehler);

}  // namespace fieldreel::http
