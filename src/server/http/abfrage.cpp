#include "server/http/abfrage.hpp"

namespace fieldreel::http {

namespace {

int hexwert(char zeichen) {
  if (zeichen >= '0' && zeichen <= '9') return zeichen - '0';
  if (zeichen >= 'a' && zeichen <= 'f') return zeichen - 'a' + 10;
  if (zeichen >= 'A' && zeichen <= 'F') return zeichen - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at the start of text, or 0 when the bytes
// there do not form one (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t utf8_laenge(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char erstes = byte(0);
  if (erstes < 0x80) return 1;
  std::size_t laenge = 0;
  unsigned char unten = 0x80;
  unsigned char oben = 0xBF;
  if (erstes >= 0xC2 && erstes <= 0xDF) {
    laenge = 2;
  } else if (erstes >= 0xE0 && erstes <= 0xEF) {
    laenge = 3;
    if (erstes == 0xE0) unten = 0xA0;
    if (erstes == 0xED) oben = 0x9F;
  } else if (erstes >= 0xF0 && erstes <= 0xF4) {
    laenge = 4;
    if (erstes == 0xF0) unten = 0x90;
    if (erstes == 0xF4) oben = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < laenge) return 0;
  if (byte(1) < unten || byte(1) > oben) return 0;
  for (std::size_t i = 2; i < laenge; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return laenge;
}

std::string utf8_ersetzt(std::string_view bytes) {
  std::string ergebnis;
  ergebnis.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t laenge = utf8_laenge(bytes);
    if (laenge == 0) {
      ergebnis += "\xEF\xBF\xBD";
      bytes.remove_prefix(1);
    } else {
      ergebnis.append(bytes.substr(0, laenge));
      bytes.remove_prefix(laenge);
    }
  }
  return ergebnis;
}

}  // namespace

std::string formular_dekodiert(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char zeichen = text[i];
    if (zeichen == '+') {
      bytes += ' ';
      continue;
    }
    if (zeichen == '%' && i + 2 < text.size()) {
      const int hoch = hexwert(text[i + 1]);
      const int tief = hexwert(text[i + 2]);
      if (hoch >= 0 && tief >= 0) {
        bytes += static_cast<char>(hoch * 16 + tief);
        i += 2;
        continue;
      }
    }
    bytes += zeichen;
  }
  return utf8_ersetzt(bytes);
}

Abfrageparameter::Abfrageparameter(std::string_view abfrage) {
  abfrage = abfrage.substr(0, abfrage.find('#'));
  while (!abfrage.empty()) {
    const std::size_t ende = abfrage.find('&');
    const std::string_view paar = abfrage.substr(0, ende);
    abfrage = ende == std::string_view::npos ? std::string_view{} : abfrage.substr(ende + 1);
    if (paar.empty()) continue;
    const std::size_t gleich = paar.find('=');
    if (gleich == std::string_view::npos) {
      paare_.emplace_back(formular_dekodiert(paar), std::string());
    } else {
      paare_.emplace_back(formular_dekodiert(paar.substr(0, gleich)), formular_dekodiert(paar.substr(gleich + 1)));
    }
  }
}

std::string Abfrageparameter::wert(std::string_view name) const {
  for (const auto& [schluessel, wert] : paare_) {
    if (schluessel == name) return wert;
  }
  return {};
}

}  // namespace fieldreel::http
