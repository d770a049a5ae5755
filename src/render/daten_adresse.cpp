#include "render/daten_adresse.hpp"

namespace fieldreel::render {

namespace {
int wert_von(char z) {
  if (z >= 'A' && z <= 'Z') return z - 'A';
  if (z >= 'a' && z <= 'z') return z - 'a' + 26;
  if (z >= '0' && z <= '9') return z - '0' + 52;
  if (z == '+') return 62;
  if (z == '/') return 63;
  return -1;
}
}  // namespace

std::optional<std::string> base64_lesen(std::string_view text) {
  std::string bytes;
  unsigned puffer = 0;
  int bits = 0;
  std::size_t zeichen = 0;
  bool ende = false;
  for (const char z : text) {
    if (z == ' ' || z == '\n' || z == '\r' || z == '\t') continue;
    if (z == '=') {
      ende = true;
      continue;
    }
    const int wert = wert_von(z);
    if (wert < 0 || ende) return std::nullopt;
    puffer = (puffer << 6) | static_cast<unsigned>(wert);
    bits += 6;
    ++zeichen;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((puffer >> bits) & 0xffu);
    }
  }
  if (zeichen % 4 == 1) return std::nullopt;
  return bytes;
}

std::optional<std::string> daten_adresse_bytes(std::string_view adresse) {
  const std::size_t komma = adresse.find(',');
  if (komma == std::string_view::npos) return std::nullopt;
  auto bytes = base64_lesen(adresse.substr(komma + 1));
  if (!bytes || bytes->empty()) return std::nullopt;
  return bytes;
}

}  // namespace fieldreel::render
