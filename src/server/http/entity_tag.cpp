/*
 * Walks the comma-separated list and compares each entry with the wanted tag, after removing the
 * weak prefix on both sides.
 */
#include "server/http/entity_tag.hpp"

#include "common/text.hpp"

namespace fieldreel::http {

namespace {

std::string_view ohne_schwach(std::string_view tag) {
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return tag;
}

}  // namespace

bool if_none_match_trifft(std::string_view kopfwert, std::string_view etag) {
  if (etag.empty()) return false;
  if (trimmen(kopfwert) == "*") return true;
  const std::string_view gesucht = ohne_schwach(etag);
  while (!kopfwert.empty()) {
    const std::size_t komma = kopfwert.find(',');
    const std::string_view tag = trimmen(kopfwert.substr(0, komma));
    if (ohne_schwach(tag) == gesucht) return true;
    // The last entry has no comma after it. For "\"a\", W/\"b\"" the first pass compares "a" with
    // its quotes, the second "b".
    if (komma == std::string_view::npos) break;
    kopfwert.remove_prefix(komma + 1);
  }
  return false;
}

}  // namespace fieldreel::http
