/*
 * Parses the header from left to right and decides between the whole file, an unsatisfiable range
 * and one inclusive range. Text after the first range is not looked at.
 */
#include "server/http/bereich.hpp"

#include "common/text.hpp"

namespace fieldreel::http {

namespace {

// Reads leading decimal digits at text[pos...]; advances pos. False when there
// is no digit or the number does not fit 64 bits.
bool ziffern_lesen(std::string_view text, std::size_t& pos, std::uint64_t& wert) {
  std::size_t ende = pos;
  while (ende < text.size() && ist_ziffer(text[ende])) ++ende;
  const auto zahl = lies_u64(text.substr(pos, ende - pos));
  // pos and wert stay unchanged on failure.
  if (!zahl) return false;
  wert = *zahl;
  pos = ende;
  return true;
}

}  // namespace

Bereichswahl bereich_lesen(std::string_view kopf, std::uint64_t groesse_bytes) {
  constexpr std::string_view PRAEFIX = "bytes=";
  if (kopf.substr(0, PRAEFIX.size()) != PRAEFIX) return KeinBereich{};
  std::size_t pos = PRAEFIX.size();
  std::uint64_t start = 0;
  if (!ziffern_lesen(kopf, pos, start)) return KeinBereich{};
  if (pos >= kopf.size() || kopf[pos] != '-') return KeinBereich{};
  ++pos;
  // The last byte's index; the case for size 0 keeps the subtraction from wrapping round to the
  // largest number.
  std::uint64_t ende = groesse_bytes == 0 ? 0 : groesse_bytes - 1;
  const bool hat_ende = pos < kopf.size() && ist_ziffer(kopf[pos]);
  if (hat_ende) {
    std::uint64_t gegeben = 0;
    if (!ziffern_lesen(kopf, pos, gegeben)) return KeinBereich{};
    if (gegeben < start) return UnerfuellbarerBereich{};
    // An end past the file is cut back: for 1000 bytes, "bytes=900-5000" keeps ende at 999 and
    // gives 900..999, a length of 100.
    if (gegeben < ende) ende = gegeben;
  }
  if (groesse_bytes == 0 || start >= groesse_bytes) return UnerfuellbarerBereich{};
  return Bereich{start, ende};
}

}  // namespace fieldreel::http
