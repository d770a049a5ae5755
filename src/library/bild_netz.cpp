/*
 * Resolves host names and decides whether a numeric address is public. system_aufloesen turns a
 * name into address texts; ist_oeffentliche_ip takes one such text, parses it as IPv4, then as
 * IPv6, and tests the bytes against the blocks that are not public. The two do not call each
 * other, so whoever resolves a name must pass each result to the check before connecting.
 */
#include "library/bild_netz.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace fieldreel::library {

namespace {

struct AdressListeLoeschen {
  void operator()(addrinfo* liste) const { freeaddrinfo(liste); }
};

// praefix_bits must lie between 1 and 32, since 0 would shift a 32-bit value by 32, which is
// undefined. anfang must have no bits set behind the prefix, or the block never matches.
struct Netz4 {
  std::uint32_t anfang;
  int praefix_bits;
};

// Blocks of IPv4 that are not global (IANA special-purpose registry).
constexpr std::array NICHT_OEFFENTLICH_4 = {
    Netz4{0x00000000, 8},  Netz4{0x0A000000, 8},  Netz4{0x64400000, 10}, Netz4{0x7F000000, 8},
    Netz4{0xA9FE0000, 16}, Netz4{0xAC100000, 12}, Netz4{0xC0000000, 24}, Netz4{0xC0000200, 24},
    Netz4{0xC0586300, 24}, Netz4{0xC0A80000, 16}, Netz4{0xC6120000, 15}, Netz4{0xC6336400, 24},
    Netz4{0xCB007100, 24}, Netz4{0xE0000000, 4},  Netz4{0xF0000000, 4},
};

bool oeffentlich_4(std::uint32_t adresse) {
  return std::none_of(NICHT_OEFFENTLICH_4.begin(), NICHT_OEFFENTLICH_4.end(), [&](const Netz4& netz) {
    const std::uint32_t maske = ~std::uint32_t{0} << (32 - netz.praefix_bits);
    return (adresse & maske) == netz.anfang;
  });
}

std::uint32_t v4_aus(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

// Global unicast is 2000::/3; within it the documentation block, the IETF
// protocol block and 6to4 (which hides any IPv4 address) are not public.
bool oeffentlich_6(const unsigned char* b) {
  constexpr std::array<unsigned char, 10> NULLEN{};
  if (std::equal(NULLEN.begin(), NULLEN.end(), b) && b[10] == 0xFF && b[11] == 0xFF) return oeffentlich_4(v4_aus(b + 12));
  if ((b[0] & 0xE0) != 0x20) return false;
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return false;
  // b[2] is the high byte of the second group: below 0x02 means 2001:0000 to 2001:01ff, the block
  // 2001::/23.
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] < 0x02) return false;
  if (b[0] == 0x20 && b[1] == 0x02) return false;
  return true;
}

}  // namespace

std::vector<std::string> system_aufloesen(const std::string& host) {
  addrinfo wunsch{};
  wunsch.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo may list each address once per type.
  wunsch.ai_socktype = SOCK_STREAM;
  addrinfo* roh = nullptr;
  if (getaddrinfo(host.c_str(), "443", &wunsch, &roh) != 0) return {};
  const std::unique_ptr<addrinfo, AdressListeLoeschen> liste(roh);
  std::vector<std::string> adressen;
  for (const addrinfo* a = liste.get(); a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* roh_adresse = a->ai_family == AF_INET
                                  ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr)
                                  : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr);
    if (inet_ntop(a->ai_family, roh_adresse, text, sizeof text) == nullptr) continue;
    if (std::find(adressen.begin(), adressen.end(), text) == adressen.end()) adressen.emplace_back(text);
  }
  return adressen;
}

bool ist_oeffentliche_ip(std::string adresse) {
  // inet_pton accepts no zone, so it is cut off first: "fe80::1%eth0" is judged as fe80::1.
  if (const auto zone = adresse.find('%'); zone != std::string::npos) adresse.resize(zone);
  unsigned char bytes[16] = {};
  if (inet_pton(AF_INET, adresse.c_str(), bytes) == 1) return oeffentlich_4(v4_aus(bytes));
  if (inet_pton(AF_INET6, adresse.c_str(), bytes) == 1) return oeffentlich_6(bytes);
  return false;
}

bool ist_ip_text(const std::string& host) {
  unsigned char bytes[16] = {};
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

}  // namespace fieldreel::library
