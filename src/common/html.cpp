/*
 * Escapes text in a single pass over its bytes, so the "&" of an inserted entity is never escaped
 * again: "<" becomes "&lt;", not "&amp;lt;".
 */
#include "common/html.hpp"

namespace fieldreel {

std::string html_maskiert(std::string_view text, Apostroph apostroph) {
  std::string ergebnis;
  ergebnis.reserve(text.size());
  for (char zeichen : text) {
    switch (zeichen) {
      case '&': ergebnis += "&amp;"; break;
      case '<': ergebnis += "&lt;"; break;
      case '>': ergebnis += "&gt;"; break;
      case '"': ergebnis += "&quot;"; break;
      case '\'': ergebnis += apostroph == Apostroph::maskiert ? "&#x27;" : "'"; break;
      default: ergebnis += zeichen;
    }
  }
  return ergebnis;
}

}  // namespace fieldreel
