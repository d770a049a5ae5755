#pragma once
// The open-deliveries registry: which connections are copying which file's bytes
// right now, so that deleting a recording can cut its players off first. One
// registry serves every server of the process (the local server and the cast
// server); start-up owns it and passes it to both.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/belegungen.hpp"

namespace fieldreel::http {

class SocketStrom;

// One connection as the registry sees it. The owning connection thread closes the
// socket (after beenden_gesperrt() has confirmed nobody is cutting it); another
// thread only ever shuts it down, and only while it is still open, so a descriptor
// number reused by a later connection is never touched.
class Auslieferungsziel {
 public:
  explicit Auslieferungsziel(SocketStrom& strom) : strom_(&strom) {}
  // Called by the owner before it closes the socket; later cuts do nothing.
  void socket_schliesst();
  // Sets the delivery-ended flag and shuts the connection down in both directions.
  void abschneiden();
  bool ist_beendet() const;

 private:
  mutable std::mutex lock_;  // guards strom_ and beendet_
  SocketStrom* strom_;
  bool beendet_ = false;
};

class Auslieferungen {
 public:
  // belegungen: the process's registry of files in use, in which every delivery
  // holds its file while it copies (so that a delete or rename refuses it); must
  // outlive this registry.
  explicit Auslieferungen(platform::Belegungen& belegungen) : belegungen_(belegungen) {}

  platform::Belegungen& belegungen() { return belegungen_; }

  // The registry key of a file: its real path with links resolved (case kept, as
  // the file system compares names).
  static std::string schluessel(const std::filesystem::path& datei);
  // The same key for a file open as datei_fd (one call instead of one per path
  // component); falls back to schluessel(datei) when /proc cannot tell.
  static std::string schluessel_offen(int datei_fd, const std::filesystem::path& datei);

  // _auslieferung_merken: registers (an = true) or unregisters a delivery.
  void merken(const std::string& schluessel, const std::shared_ptr<Auslieferungsziel>& ziel, bool an);
  // Cuts off every delivery of the file and returns how many there were. The lock
  // is held only to copy the set; the connections are shut down outside it.
  std::size_t auslieferungen_beenden(const std::filesystem::path& datei);
  // Number of deliveries registered now (all files).
  std::size_t anzahl() const;

 private:
  platform::Belegungen& belegungen_;
  mutable std::mutex lock_;  // guards offen_
  std::map<std::string, std::set<std::shared_ptr<Auslieferungsziel>>> offen_;
};

}  // namespace fieldreel::http
