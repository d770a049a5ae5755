/*
 * Computes SHA-256 digests as lower-case hex text and checks whether a text has that form.
 */
#include "common/sha256.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace fieldreel {

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  // EVP_Digest fails only when OpenSSL cannot allocate its context.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &laenge, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * laenge);
  for (unsigned int i = 0; i < laenge; ++i) {
    // The high half of the byte comes first: 0xAF gives 'a', then 'f', so 32 bytes become 64
    // characters.
    text += HEX[digest[i] >> 4];
    text += HEX[digest[i] & 0x0F];
  }
  return text;
}

bool ist_sha256_hex(std::string_view text) {
  // Upper-case digits are refused, in line with what sha256_hex writes.
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char z) { return (z >= '0' && z <= '9') || (z >= 'a' && z <= 'f'); });
}

}  // namespace fieldreel
