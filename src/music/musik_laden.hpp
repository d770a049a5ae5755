#pragma once
// Fetching library music from the object store into memory over HTTPS
// (libcurl), with retries, and checking what arrived: its length, its SHA-256
// and that "moov" comes before "mdat" (the final mix reads the track from a
// pipe and cannot seek).
//
// The address carries its signature, so no failure text and no log line ever
// holds it: they name the host, the HTTP status or libcurl's kind of failure.
// Redirects are never followed (a redirect would lead past the host rule).
//
// Thread-safe: each call uses its own connection; blocks for the whole load.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/curl_griff.hpp"
#include "music/musik_anbieter.hpp"
#include "music/musik_quelle.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::musik {

// Limits of one attempt, in unscaled seconds. A trickling server must not
// hold the queue forever, yet a 50-MB track must load on a slow line: the
// deadline grows with the size at the lowest rate still accepted.
inline constexpr double VERBINDEN_HOECHSTENS_S = 30.0;
inline constexpr double STILLSTAND_HOECHSTENS_S = 30.0;  // no byte arrived for this long
inline constexpr double FRIST_GRUND_S = 30.0;
inline constexpr double MINDESTRATE_BYTES_PRO_S = 200000.0;

// How a load reaches the store and how a preload starts it. Production uses
// the defaults; tests point it at a store of their own on loopback.
struct LadeOptionen {
  std::vector<double> wartezeiten_s{2.0, 4.0, 8.0};  // between attempts; attempts = 1 + their number
  double zeitfaktor = 1.0;   // scales waits, connect limit, stall limit and deadline
  CurlZugang zugang;         // the test store's CA and address; empty in production
  // Starts a preload's thread; empty: faden_starten. Throws std::system_error
  // when no thread can be started, which tests use to refuse every start.
  std::function<std::thread(std::function<void()>)> faden_starten;
};

// The deadline of one attempt for a track of groesse bytes, unscaled.
double frist_s(std::int64_t groesse_bytes);

// Loads and checks the track. Before each attempt, each block and during each
// wait, abbruch (may be empty) is asked; a set abort fails with
// musik_nicht_geladen "abgebrochen". Throws ffmpeg::RenderFehler:
//   musik_url_abgelaufen "HTTP 400|403"     at once, no retry
//   musik_nicht_geladen  "HTTP <status>"    any other status but 200, 429 and 5xx (3xx too)
//   musik_nicht_geladen  <last reason>      when every attempt failed in a retryable way
//   musik_pruefsumme     "<n> statt <groesse> Byte" | "sha256"
//   musik_unvollstaendig "moov nicht vor mdat"
// Retryable: connection failures, timeouts, stalls, cut-off bodies, 429, 5xx.
// Holds at most groesse + 1 bytes.
MusikBytes lade(const MusikQuelle& quelle, const platform::Abbruch& abbruch, const LadeOptionen& optionen = {});

}  // namespace fieldreel::musik
