/*
 * Checks the rules that decide whether a request comes from the program's own page, without a
 * socket. Small header tables are turned into Kopfzeilen and passed to the host, GET, JSON and
 * raw-body predicates. The remaining tests cover which POST paths need a JSON body, the test for a
 * local peer address, and reading the Supabase address out of a script file.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "server/http/herkunft.hpp"
#include "server/routen.hpp"
#include "testumgebung.hpp"

namespace fieldreel::http {
namespace {

using Paare = std::initializer_list<std::pair<const char*, const char*>>;

// Pairs are inserted in the order written, and a header left out of the list is truly absent,
// which the rules treat differently from a wrong value.
Kopfzeilen kopf(Paare paare) {
  Kopfzeilen ergebnis;
  for (const auto& [name, wert] : paare) ergebnis.insert(name, wert);
  return ergebnis;
}

// Paare only refers to its pairs; they live as long as the braced table in which they are written.
// A Fall must therefore not be copied out of its test.
struct Fall {
  Paare kopf;
  bool erwartet;
};

TEST(Herkunft, LokalerHost) {
  const Fall faelle[] = {
      {{{"Host", "127.0.0.1:8000"}}, true},
      {{{"Host", "127.0.0.1"}}, true},
      {{{"Host", "localhost"}}, true},
      {{{"Host", "LOCALHOST:8000"}}, true},
      {{{"Host", "  localhost:1  "}}, true},
      {{{"Host", "localhost:65535"}}, true},
      {{{"Host", "localhost:123456"}}, false},
      {{{"Host", "localhost:"}}, false},
      {{{"Host", "localhost."}}, false},
      {{{"Host", "localhost.:8000"}}, false},
      {{{"Host", "127.0.0.1.evil.example:8000"}}, false},
      {{{"Host", "evil.example:8000"}}, false},
      {{{"Host", "127.0.0.2:8000"}}, false},
      {{{"Host", "localhost:80a"}}, false},
      {{{"Host", ""}}, false},
      {{}, false},
  };
  for (const auto& fall : faelle) {
    // The case without headers has no first pair to print, so begin() must not be dereferenced
    // there.
    EXPECT_EQ(ist_lokaler_host(kopf(fall.kopf)), fall.erwartet)
        << (fall.kopf.size() ? fall.kopf.begin()->second : "(kein Host)");
  }
}

TEST(Herkunft, GetRegel) {
  const Fall faelle[] = {
      {{{"Host", "127.0.0.1:8000"}}, true},
      {{{"Host", "127.0.0.1:8000"}, {"Sec-Fetch-Site", "same-origin"}}, true},
      {{{"Host", "127.0.0.1:8000"}, {"Sec-Fetch-Site", "none"}}, true},
      {{{"Host", "127.0.0.1:8000"}, {"Sec-Fetch-Site", " SAME-ORIGIN "}}, true},
      {{{"Host", "127.0.0.1:8000"}, {"Sec-Fetch-Site", ""}}, true},
      {{{"Host", "127.0.0.1:8000"}, {"Sec-Fetch-Site", "cross-site"}}, false},
      {{{"Host", "127.0.0.1:8000"}, {"Sec-Fetch-Site", "same-site"}}, false},
      {{{"Host", "127.0.0.1:8000"}, {"Origin", "http://127.0.0.1:8000"}}, true},
      {{{"Host", "127.0.0.1:8000"}, {"Origin", "HTTP://127.0.0.1:8000"}}, true},
      {{{"Host", "127.0.0.1:8000"}, {"Origin", "http://localhost:8000"}}, false},
      {{{"Host", "127.0.0.1:8000"}, {"Origin", "null"}}, false},
      {{{"Host", "127.0.0.1:8000"}, {"Origin", "https://127.0.0.1:8000"}}, false},
      {{{"Host", "evil.example:8000"}, {"Origin", "http://evil.example:8000"}}, false},
      {{{"Sec-Fetch-Site", "same-origin"}}, false},
  };
  for (const auto& fall : faelle) EXPECT_EQ(ist_eigene_get_anfrage(kopf(fall.kopf)), fall.erwartet);
}

TEST(Herkunft, PostRegeln) {
  // Only the part before the semicolon counts, trimmed and without regard to case. It must match
  // completely, so application/jsonx is refused.
  const Fall json[] = {
      {{{"Host", "127.0.0.1:8000"}, {"Content-Type", "application/json"}}, true},
      {{{"Host", "127.0.0.1:8000"}, {"Content-Type", "application/json; charset=UTF-8"}}, true},
      {{{"Host", "127.0.0.1:8000"}, {"Content-Type", " Application/JSON ;x"}}, true},
      {{{"Host", "127.0.0.1:8000"}, {"Content-Type", "text/plain"}}, false},
      {{{"Host", "127.0.0.1:8000"}, {"Content-Type", "application/jsonx"}}, false},
      {{{"Host", "127.0.0.1:8000"}}, false},
      {{{"Host", "127.0.0.1:8000"}, {"Content-Type", "application/json"}, {"Origin", "null"}}, false},
      {{{"Host", "127.0.0.1:8000"}, {"Content-Type", "application/json"}, {"Origin", "http://127.0.0.1:8000"}},
       true},
      {{{"Host", "foo:8000"}, {"Content-Type", "application/json"}}, false},
      // Sec-Fetch-Site does not count for POST: Origin guards it.
      {{{"Host", "127.0.0.1:8000"}, {"Content-Type", "application/json"}, {"Sec-Fetch-Site", "cross-site"}}, true},
  };
  for (const auto& fall : json) EXPECT_EQ(ist_eigene_json_anfrage(kopf(fall.kopf)), fall.erwartet);

  // With false as second argument the content type is no longer required, but the host and Origin
  // rules still hold, as the next two lines show.
  EXPECT_TRUE(ist_eigene_json_anfrage(kopf({{"Host", "127.0.0.1:8000"}}), false));
  EXPECT_FALSE(ist_eigene_json_anfrage(kopf({{"Host", "127.0.0.1:8000"}, {"Origin", "null"}}), false));
  EXPECT_FALSE(ist_eigene_json_anfrage(kopf({{"Host", "x:8000"}}), false));

  // Raw uploads need application/octet-stream, so a request that satisfies the JSON rule fails
  // this one and the two cannot stand in for each other.
  const Fall roh[] = {
      {{{"Host", "127.0.0.1:8000"}, {"Content-Type", "application/octet-stream"}}, true},
      {{{"Host", "127.0.0.1:8000"}, {"Content-Type", "application/json"}}, false},
      {{{"Host", "127.0.0.1:8000"}}, false},
      {{{"Host", "127.0.0.1:8000"}, {"Content-Type", "application/octet-stream"}, {"Origin", "null"}}, false},
  };
  for (const auto& fall : roh) EXPECT_EQ(ist_eigene_roh_anfrage(kopf(fall.kopf)), fall.erwartet);
}

TEST(Herkunft, PostBrauchtJson) {
  // JSON is the default, and unknown paths need it too; the exceptions match exactly. For
  // transfers there must be one non-empty segment before verwerfen or cancel: abc qualifies, an
  // empty segment or a/b does not. A trailing slash also loses the exception.
  const std::pair<const char*, bool> faelle[] = {
      {"/api/update/check", false},
      {"/api/update/download", false},
      {"/api/update/install", false},
      {"/api/musik/eigen", false},
      {"/api/transfers/abc/verwerfen", false},
      {"/api/transfers/abc/cancel", false},
      {"/api/transfers//cancel", true},
      {"/api/transfers/a/b/cancel", true},
      {"/api/transfers/abc/cancel/", true},
      {"/api/transfers/abc/cancelx", true},
      {"/api/fassungen/x/abbrechen", true},
      {"/api/highlights", true},
      {"/api/sicherung/lokal", true},
      {"/api/unbekannt", true},
      {"/api/update/check/", true},
  };
  for (const auto& [pfad, erwartet] : faelle) EXPECT_EQ(server::post_braucht_json(pfad), erwartet) << pfad;
}

TEST(Herkunft, VonHier) {
  EXPECT_TRUE(ist_von_hier("127.0.0.1"));
  EXPECT_FALSE(ist_von_hier("127.0.0.2"));
  // The IPv6 loopback address is not accepted either; the text must be exactly 127.0.0.1.
  EXPECT_FALSE(ist_von_hier("::1"));
  EXPECT_FALSE(ist_von_hier(""));
}

TEST(Herkunft, EingebauteSupabaseUrl) {
  test::Ordner ordner;
  const auto datei = ordner.programm() / "supabase_config.js";
  // Accepted are either kind of quote, free white space and one trailing slash, which is cut off.
  // The host must be https with a single lower-case label before .supabase.co. The last row shows
  // that a longer constant name is passed over and the search goes on.
  const std::pair<const char*, std::optional<std::string>> faelle[] = {
      {"const SUPABASE_URL = 'https://abc-123.supabase.co';", "https://abc-123.supabase.co"},
      {"const  SUPABASE_URL=\"https://abc.supabase.co/\"\n", "https://abc.supabase.co"},
      {"// x\nconst\tSUPABASE_URL =\n ' https://abc.supabase.co ';", "https://abc.supabase.co"},
      {"const SUPABASE_URL = 'https://ABC.supabase.co';", std::nullopt},
      {"const SUPABASE_URL = 'http://abc.supabase.co';", std::nullopt},
      {"const SUPABASE_URL = 'https://a.b.supabase.co';", std::nullopt},
      {"const SUPABASE_URL = 'https://abc.supabase.co.evil.example';", std::nullopt},
      {"const SUPABASE_URL = 'https://.supabase.co';", std::nullopt},
      {"let SUPABASE_URL = 'https://abc.supabase.co';", std::nullopt},
      {"const SUPABASE_URL_ALT = 'https://x.supabase.co'; const SUPABASE_URL = 'https://y.supabase.co';",
       "https://y.supabase.co"},
  };
  for (const auto& [inhalt, erwartet] : faelle) {
    // The same file is rewritten for each row, so the function has to read it afresh on each call;
    // a remembered result would fail the next row.
    test::datei_schreiben(datei, inhalt);
    EXPECT_EQ(eingebaute_supabase_url(ordner.programm()), erwartet) << inhalt;
  }
  fs::remove(datei);
  EXPECT_EQ(eingebaute_supabase_url(ordner.programm()), std::nullopt);
}

}  // namespace
}  // namespace fieldreel::http
