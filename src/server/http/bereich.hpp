#pragma once
// The Range header of a file request. Only the first range of a "bytes=" header
// with a start counts; suffix ranges ("bytes=-500") and other units are treated as
// no range at all, so the whole file is sent.

#include <cstdint>
#include <string_view>
#include <variant>

namespace fieldreel::http {

struct KeinBereich {};               // deliver the whole file (200)
struct UnerfuellbarerBereich {};     // start beyond the end (416)
struct Bereich {                     // deliver bytes start..ende inclusive (206)
  std::uint64_t start = 0;
  std::uint64_t ende = 0;
  std::uint64_t laenge() const { return ende - start + 1; }
  bool operator==(const Bereich&) const = default;
};

using Bereichswahl = std::variant<KeinBereich, UnerfuellbarerBereich, Bereich>;

// kopf: the header's value; nullptr-like empty view when the header is absent is
// fine (no range). groesse_bytes: the file's size. Numbers that overflow 64 bits
// make the header unreadable (no range). A start at or beyond the size, or an end
// before the start, is unsatisfiable; an empty file has no satisfiable range.
Bereichswahl bereich_lesen(std::string_view kopf, std::uint64_t groesse_bytes);

}  // namespace fieldreel::http
