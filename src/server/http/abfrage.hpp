#pragma once
// The query parameters of a request, read by name as HTML forms encode them:
// "+" is a space, percent escapes are bytes of UTF-8 text. Of a repeated
// parameter the first occurrence counts; an absent parameter and one without a
// value both read as empty text. Names are decoded the same way before they are
// compared (exactly, with letter case).
//
// Immutable after construction; safe to read from several threads.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fieldreel::http {

class Abfrageparameter {
 public:
  Abfrageparameter() = default;
  // abfrage: the text after "?" (a fragment, if still there, is ignored). Pairs
  // are separated by "&"; a pair without "=" is a name with an empty value.
  explicit Abfrageparameter(std::string_view abfrage);

  // The first value of name, decoded; empty when absent or empty.
  std::string wert(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, std::string>> paare_;  // decoded, in order
};

// Form decoding of one name or value: "+" becomes a space, "%HH" the byte HH;
// a "%" not followed by two hexadecimal digits stays as it is. Byte sequences
// that are not valid UTF-8 are replaced by U+FFFD, so the result is always
// valid UTF-8.
std::string formular_dekodiert(std::string_view text);

}  // namespace fieldreel::http
