#pragma once
// The network facts an image fetch from an outside address rests on: whether
// an IP address is public, and the resolution of a host for TCP port 443.
// Pure apart from the resolver's name lookup; thread-safe; never throws.

#include <functional>
#include <string>
#include <vector>

namespace fieldreel::library {

// Resolves a host (ASCII form) for TCP port 443 into numeric address texts, in
// the order a connection should try them. Empty when the host has none.
// Tests inject their own; the program uses system_aufloesen.
using Aufloeser = std::function<std::vector<std::string>(const std::string& host)>;

// getaddrinfo for TCP port 443, IPv4 and IPv6, duplicates removed.
std::vector<std::string> system_aufloesen(const std::string& host);

// Whether a numeric address text is a global unicast address: not multicast,
// private, shared, loopback, link-local, documentation, benchmarking, reserved
// or unspecified. An IPv4 address mapped into IPv6 is judged as IPv4; a zone
// after "%" is ignored. A text that is no address is not public.
bool ist_oeffentliche_ip(std::string adresse);

// Whether a host text (without brackets) is a numeric IPv4 or IPv6 address.
bool ist_ip_text(const std::string& host);

}  // namespace fieldreel::library
