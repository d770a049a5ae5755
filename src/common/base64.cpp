/*
 * Converts between Base64 text and bytes by shifting bits through an integer. For the strict form
 * the reader checks the whole shape first; after that both forms share one loop, which collects
 * six bits per character and emits a byte once eight are there. The writer takes three bytes at a
 * time.
 */
#include "common/base64.hpp"

#include <algorithm>
#include <cstdint>

namespace fieldreel {

namespace {

int wert_von(char z) {
  if (z >= 'A' && z <= 'Z') return z - 'A';
  if (z >= 'a' && z <= 'z') return z - 'a' + 26;
  if (z >= '0' && z <= '9') return z - '0' + 52;
  if (z == '+') return 62;
  if (z == '/') return 63;
  return -1;
}

bool ist_streng_geformt(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  std::size_t fuellung = 0;
  while (fuellung < text.size() && text[text.size() - 1 - fuellung] == '=') ++fuellung;
  if (fuellung > 2) return false;
  for (std::size_t i = 0; i + fuellung < text.size(); ++i) {
    if (wert_von(text[i]) < 0) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> base64_lesen(std::string_view text, Base64Art art) {
  if (art == Base64Art::streng && !ist_streng_geformt(text)) return std::nullopt;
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
    // Older bits may run off the top, since no more than the lowest twelve are still needed.
    puffer = (puffer << 6) | static_cast<unsigned>(wert);
    bits += 6;
    ++zeichen;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((puffer >> bits) & 0xffu);
    }
  }
  // A single left-over character carries six bits, too few for a byte; two give one byte and three
  // give two.
  if (zeichen % 4 == 1) return std::nullopt;
  return bytes;
}

std::string base64_schreiben(std::string_view bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t rest = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t block = 0;
    for (std::size_t k = 0; k < 3; ++k)
      block = (block << 8) | (k < rest ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // A block of rest bytes needs rest + 1 characters, and "=" fills the others: "M" is the block
    // 0x4D0000 and becomes "TQ==".
    for (std::size_t k = 0; k < 4; ++k) text += k <= rest ? ALPHABET[(block >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return text;
}

}  // namespace fieldreel
