#pragma once
// Captures the process's standard output and error output into a log stream.

#include <string_view>
#include <thread>

namespace fieldreel {

class Protokollstrom;

// Puts one pipe onto descriptors 1 and 2 and feeds what arrives through
// Protokollstrom::write on a reader thread, so the stream's counting, CR LF
// line ends and rotation apply to it like to every other text. Because the
// descriptors point at the pipe and not at the file, the capture survives every
// rotation of the file.
//
// The reader hands over whole lines where it can, so that a line printed in one
// piece is not split by a protokoll() line of another thread; a partial line is
// handed over as soon as the pipe is idle.
//
// One object per process (descriptors 1 and 2 are process-wide). The stream
// must outlive the object. beenden() and the destructor restore the original
// descriptors, write everything already sent to the pipe into the stream and
// join the reader; output of children that inherited the pipe and keep it open
// does not hold them up.
class Ausgabemitschnitt {
 public:
  // Flushes stdio, redirects 1 and 2 and starts the reader; standard output is
  // made line-buffered. Throws ProtokollFehler when the pipe cannot be set up
  // (the descriptors are then left as they were).
  explicit Ausgabemitschnitt(Protokollstrom& strom);
  ~Ausgabemitschnitt();
  Ausgabemitschnitt(const Ausgabemitschnitt&) = delete;
  Ausgabemitschnitt& operator=(const Ausgabemitschnitt&) = delete;

  // Idempotent; not to be called concurrently with itself.
  void beenden() noexcept;

  // Writes text to the terminal that standard output or error showed before the
  // capture (standard output's when both were terminals), so that a person who
  // started the program from a terminal reads it; nothing when neither was one.
  // Thread-safe; also after beenden().
  void an_terminal(std::string_view text) const noexcept;

 private:
  void lesen_() noexcept;

  Protokollstrom& strom_;
  int lese_fd_ = -1;
  int stopp_lese_fd_ = -1;   // becomes readable when beenden() asks the reader to finish
  int stopp_schreib_fd_ = -1;
  int alt_stdout_ = -1;
  int alt_stderr_ = -1;
  int terminal_fd_ = -1;  // own copy of the terminal behind 1 or 2, kept until destruction
  std::thread leser_;
};

}  // namespace fieldreel
