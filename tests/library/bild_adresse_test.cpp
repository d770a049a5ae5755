// The checks before any connection: which addresses may be fetched as images,
// which IP addresses are public, and which addresses belong to the store.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "library/bild_adresse.hpp"
#include "library/bild_netz.hpp"
#include "library/speicher_laden.hpp"

namespace fieldreel::test {
namespace {

// An accepted address comes back normalised: the host in lower case, without trailing dots or IPv6
// brackets, and an international name in its ASCII form. The target keeps the query but loses the
// fragment, so "/a/b.svg?v=2&x#teil" becomes "/a/b.svg?v=2&x", and a missing path becomes "/".
TEST(BildAdresse, TeileEinerOeffentlichenHttpsAdresse) {
  struct Fall {
    const char* grund;
    std::string url;
    // nullopt means that the address must be refused; ziel is then not compared.
    std::optional<std::string> host;
    std::string ziel;
  };
  // Each refused row breaks one rule. The overlong one has 27 + 4096 = 4123 characters and is
  // otherwise well formed. In the IDNA row the literal is split before "b", because a hex escape
  // would otherwise swallow that letter as a further digit.
  const std::vector<Fall> faelle = {
      {"plain", "https://Bilder.Verein.test/wappen.png", "bilder.verein.test", "/wappen.png"},
      {"port 443, query, fragment", "https://bilder.verein.test:443/a/b.svg?v=2&x#teil", "bilder.verein.test",
       "/a/b.svg?v=2&x"},
      {"no path, trailing dots", "https://bilder.verein.test..", "bilder.verein.test", "/"},
      {"international name", "https://Bücher.verein.test/w.png", "xn--bcher-kva.verein.test", "/w.png"},
      {"IPv6 literal", "https://[2001:4860::8888]/w.png", "2001:4860::8888", "/w.png"},
      {"http", "http://bilder.verein.test/w.png", std::nullopt, ""},
      {"user name", "https://ich@bilder.verein.test/w.png", std::nullopt, ""},
      {"user and password", "https://ich:pw@bilder.verein.test/w.png", std::nullopt, ""},
      {"port 8443", "https://bilder.verein.test:8443/w.png", std::nullopt, ""},
      {"port that is no number", "https://bilder.verein.test:44x/w.png", std::nullopt, ""},
      {"space", "https://bilder.verein.test/mein wappen.png", std::nullopt, ""},
      {"tab", "https://bilder.verein.test/\tw.png", std::nullopt, ""},
      {"DEL", "https://bilder.verein.test/\x7Fw.png", std::nullopt, ""},
      {"empty", "", std::nullopt, ""},
      {"too long", "https://bilder.verein.test/" + std::string(4096, 'a'), std::nullopt, ""},
      {"no host", "https://", std::nullopt, ""},
      {"a name IDNA refuses", "https://a\xE2\x80\x8D" "b.verein.test/w.png", std::nullopt, ""},
  };
  for (const Fall& fall : faelle) {
    const auto teile = library::bild_adresse_teile(fall.url);
    // This has to be fatal: with a result where none is expected, the comparisons below would
    // dereference an empty host.
    ASSERT_EQ(teile.has_value(), fall.host.has_value()) << fall.grund << (teile ? " " + teile->host : "");
    if (!teile) continue;
    EXPECT_EQ(teile->host, *fall.host) << fall.grund;
    EXPECT_EQ(teile->ziel, fall.ziel) << fall.grund;
  }
}

// Public means globally reachable, so private, loopback, link-local, shared, multicast,
// documentation and reserved ranges are all refused.
TEST(BildAdresse, NurGlobaleIpAdressenSindOeffentlich) {
  struct Fall {
    const char* adresse;
    bool oeffentlich;
  };
  const std::vector<Fall> faelle = {
      {"1.2.3.4", true},          {"8.8.8.8", true},          {"2001:4860:4860::8888", true},
      {"127.0.0.1", false},       {"10.0.0.5", false},        {"172.16.0.1", false},
      {"192.168.1.1", false},     {"169.254.169.254", false}, {"100.64.0.1", false},
      {"0.0.0.0", false},         {"224.0.0.1", false},       {"240.0.0.1", false},
      {"255.255.255.255", false}, {"192.0.2.1", false},       {"198.18.0.1", false},
      {"::1", false},             {"::", false},              {"::ffff:127.0.0.1", false},
      {"::ffff:8.8.8.8", true},   {"fe80::1%eth0", false},    {"fc00::1", false},
      {"ff02::1", false},         {"2001:db8::1", false},     {"2002:a00:5::1", false},
      {"2001:4860::1%2", true},   {"nicht-ip", false},        {"", false},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(library::ist_oeffentliche_ip(fall.adresse), fall.oeffentlich) << fall.adresse;
}

TEST(SpeicherAdresse, NurDerSpeicherUnterSeinerEndung) {
  struct Fall {
    const char* grund;
    std::string url;
    bool erlaubt;
  };
  // The overlong row has 28 + 8192 = 8220 characters; its host alone would be accepted.
  const std::vector<Fall> faelle = {
      {"a bucket of the store", "https://konto.speicher.test/a.jpg?X-Amz-Signature=1", true},
      {"letter case and port 443", "https://KONTO.Speicher.test:443/a.jpg", true},
      {"the suffix itself", "https://speicher.test/a.jpg", false},
      {"a host that only ends in the same letters", "https://boesespeicher.test/a.jpg", false},
      {"http", "http://konto.speicher.test/a.jpg", false},
      {"a user name", "https://ich@konto.speicher.test/a.jpg", false},
      {"another port", "https://konto.speicher.test:8443/a.jpg", false},
      {"a port that cannot be read", "https://konto.speicher.test:x/a.jpg", false},
      {"a space", "https://konto.speicher.test/a b.jpg", false},
      {"empty", "", false},
      {"too long", "https://konto.speicher.test/" + std::string(8192, 'a'), false},
  };
  for (const Fall& fall : faelle)
    EXPECT_EQ(library::speicher_adresse_erlaubt(fall.url, "speicher.test"), fall.erlaubt) << fall.grund;
  // The result is the bare host in lower case, so the signature in the query does not appear in
  // it.
  EXPECT_EQ(library::speicher_host("https://Konto.Speicher.test/a.jpg?X-Amz-Signature=geheim"), "konto.speicher.test");
  // Text without a readable host gives a placeholder instead of an empty string or an exception.
  EXPECT_EQ(library::speicher_host("kaputt"), "?");
}

}  // namespace
}  // namespace fieldreel::test
