#include "common/text.hpp"

#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fieldreel {

std::string_view trimmen(std::string_view text) {
  constexpr std::string_view leer = " \t\r\n\f\v";
  const auto anfang = text.find_first_not_of(leer);
  if (anfang == std::string_view::npos) return {};
  const auto ende = text.find_last_not_of(leer);
  return text.substr(anfang, ende - anfang + 1);
}

std::string klein(std::string_view ascii_text) {
  std::string ergebnis(ascii_text);
  for (char& zeichen : ergebnis) {
    if (zeichen >= 'A' && zeichen <= 'Z') zeichen = static_cast<char>(zeichen - 'A' + 'a');
  }
  return ergebnis;
}

std::string zahl_text(double wert, int nachkommastellen) {
  std::array<char, 64> puffer{};
  std::to_chars_result ergebnis =
      nachkommastellen < 0
          ? std::to_chars(puffer.data(), puffer.data() + puffer.size(), wert)
          : std::to_chars(puffer.data(), puffer.data() + puffer.size(), wert, std::chars_format::fixed,
                          nachkommastellen);
  return std::string(puffer.data(), ergebnis.ptr);
}

std::optional<std::uint64_t> lies_u64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t wert = 0;
  auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
  if (fehler != std::errc{} || ende != text.data() + text.size()) return std::nullopt;
  return wert;
}

std::optional<double> lies_double(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double wert = 0;
  auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
  if (fehler != std::errc{} || ende != text.data() + text.size()) return std::nullopt;
  return wert;
}

std::optional<std::string> datei_lesen(const std::string& pfad) {
  std::ifstream datei(pfad, std::ios::binary);
  if (!datei) return std::nullopt;
  std::ostringstream inhalt;
  inhalt << datei.rdbuf();
  if (datei.bad()) return std::nullopt;
  return std::move(inhalt).str();
}

bool ist_gueltiges_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t laenge = 0;
    char32_t wert = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      laenge = 2;
      wert = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      laenge = 3;
      wert = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      laenge = 4;
      wert = byte & 0x07;
    } else {
      return false;
    }
    if (i + laenge > text.size()) return false;
    for (std::size_t k = 1; k < laenge; ++k) {
      const auto folge = static_cast<unsigned char>(text[i + k]);
      if ((folge & 0xC0) != 0x80) return false;
      wert = (wert << 6) | (folge & 0x3F);
    }
    constexpr std::array<char32_t, 5> kleinster{0, 0, 0x80, 0x800, 0x10000};
    if (wert < kleinster[laenge] || wert > 0x10FFFF || (wert >= 0xD800 && wert <= 0xDFFF)) return false;
    i += laenge;
  }
  return true;
}

}  // namespace fieldreel
