#include "seitenserver.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace fieldreel::shell {

Seitenserver::Seitenserver(std::string seite, std::function<void(const std::string&)> bei_anfrage)
    : seite_(std::move(seite)), bei_anfrage_(std::move(bei_anfrage)) {
  lauscher_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof adresse;
  if (lauscher_ < 0 || ::bind(lauscher_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
      ::listen(lauscher_, 16) != 0 || ::getsockname(lauscher_, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0) {
    throw std::runtime_error("Testserver nicht gestartet");
  }
  port_ = ntohs(adresse.sin_port);
  faden_ = std::thread([this] { bedienen(); });
}

Seitenserver::~Seitenserver() {
  ist_beendet_ = true;
  ::shutdown(lauscher_, SHUT_RDWR);
  faden_.join();
  ::close(lauscher_);
}

std::string Seitenserver::herkunft() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> Seitenserver::anfragen() const {
  std::lock_guard<std::mutex> sperre(mutex_);
  return anfragen_;
}

void Seitenserver::bedienen() {
  while (!ist_beendet_) {
    const int verbindung = ::accept4(lauscher_, nullptr, nullptr, SOCK_CLOEXEC);
    if (verbindung < 0) continue;
    std::string kopf;
    char block[4096];
    while (kopf.find("\r\n\r\n") == std::string::npos) {
      const ssize_t gelesen = ::read(verbindung, block, sizeof block);
      if (gelesen <= 0) break;
      kopf.append(block, static_cast<std::size_t>(gelesen));
    }
    const auto anfang = kopf.find(' ');
    const auto ende = kopf.find(' ', anfang + 1);
    const std::string ziel = anfang == std::string::npos ? "" : kopf.substr(anfang + 1, ende - anfang - 1);
    {
      std::lock_guard<std::mutex> sperre(mutex_);
      anfragen_.push_back(ziel);
    }
    const std::string antwort = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                std::to_string(seite_.size()) + "\r\nConnection: close\r\n\r\n" + seite_;
    ssize_t geschrieben = ::write(verbindung, antwort.data(), antwort.size());
    (void)geschrieben;
    ::close(verbindung);
    if (bei_anfrage_) bei_anfrage_(ziel);
  }
}

}  // namespace fieldreel::shell
