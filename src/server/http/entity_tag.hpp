#pragma once
// Conditional requests by entity tag: whether the tag a client holds (its
// If-None-Match header) is still the current one, so that the answer can be a
// 304 without a body. Pure text function; knows no file.

#include <string_view>

namespace fieldreel::http {

// Whether the If-None-Match value names etag (a quoted tag such as "\"12-34\"").
// The value is "*" or a comma-separated list of quoted tags; a "W/" prefix is
// ignored (the weak comparison, as If-None-Match asks for). An empty etag never
// matches, nor does a value that is not such a list.
bool if_none_match_trifft(std::string_view kopfwert, std::string_view etag);

}  // namespace fieldreel::http
