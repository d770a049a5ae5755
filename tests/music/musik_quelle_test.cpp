// The download source of library music: the address rule (with the host
// suffix of the settings and its label boundary) and the source check.

#include <gtest/gtest.h>

#include "common/host_endung.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "music/musik_quelle.hpp"

namespace fieldreel::musik {
namespace {

using nlohmann::json;

// Valid in form only, 64 lower-case hex digits; the source check never sees the bytes that it
// would belong to.
const std::string SHA(64, 'a');
const std::string URL = "https://konto.r2.cloudflarestorage.com/musik/t.m4a?X-Amz-Signature=abc";

// A source that passes every check. Each test changes a single field of a fresh copy, so the
// reason it gets back can only come from that field.
json gueltige_quelle() { return json{{"url", URL}, {"groesse", 1234}, {"sha256", SHA}}; }

// Uses the default suffix. Scheme and host are compared without regard to case, the port may be
// absent or 443, a user part is refused, and at least one label must stand before the suffix.
TEST(AdresseErlaubt, Regeln) {
  struct Fall {
    const char* url;
    bool erlaubt;
  };
  // Several rows carry the suffix in the wrong place: after a slash, a question mark, a hash or a
  // backslash it is no longer part of the host. The backslash matters because some URL parsers
  // read it as a slash and would connect to boese.example.
  const Fall faelle[] = {
      {"https://konto.r2.cloudflarestorage.com/x", true},
      {"HTTPS://KONTO.R2.CLOUDFLARESTORAGE.COM/x", true},
      {"https://konto.r2.cloudflarestorage.com:443/x", true},
      {"https://konto.r2.cloudflarestorage.com", true},
      {"http://konto.r2.cloudflarestorage.com/x", false},
      {"https://.r2.cloudflarestorage.com/x", false},
      {"https://r2.cloudflarestorage.com/x", false},
      {"https://boese.example/x.r2.cloudflarestorage.com", false},
      {"https://boese.example?.r2.cloudflarestorage.com", false},
      {"https://boese.example#.r2.cloudflarestorage.com", false},
      {"https://nutzer@konto.r2.cloudflarestorage.com/x", false},
      {"https://nutzer:pw@konto.r2.cloudflarestorage.com/x", false},
      {"https://konto.r2.cloudflarestorage.com:8443/x", false},
      {"https://konto.r2.cloudflarestorage.com:abc/x", false},
      {"https://konto.r2.cloudflarestorage.com:/x", false},
      {"https://boese.example\\.r2.cloudflarestorage.com/x", false},
      {"https://konto.r2.cloudflarestorage.com.boese.example/x", false},
      {"ftp://konto.r2.cloudflarestorage.com/x", false},
  };
  for (const auto& fall : faelle) EXPECT_EQ(adresse_erlaubt(fall.url), fall.erlaubt) << fall.url;
}

// A valid source comes back reduced to its three known fields, with the digest in lower case, so
// later comparisons of digests need not care about case.
TEST(QuellePruefen, GueltigeQuelleNormalisiert) {
  json quelle = gueltige_quelle();
  quelle["sha256"] = std::string(64, 'F');
  quelle["extra"] = 1;
  const auto ergebnis = quelle_pruefen(quelle);
  // Stops the test before std::get, which would throw on the other alternative and hide the reason
  // that it holds.
  ASSERT_TRUE(std::holds_alternative<MusikQuelle>(ergebnis));
  EXPECT_EQ(quelle_json(std::get<MusikQuelle>(ergebnis)),
            (json{{"url", URL}, {"groesse", 1234}, {"sha256", std::string(64, 'f')}}));
  // A JSON number written as a float is accepted when its value is whole. It is also the largest
  // size allowed: 50000001 is refused in the next test.
  quelle["groesse"] = 50000000.0;
  EXPECT_EQ(std::get<MusikQuelle>(quelle_pruefen(quelle)).groesse, 50000000);
}

// A refused source gives a string that names the field at fault. The address has two reasons:
// "url" when it is not a usable address, "host" when it is well formed but lies outside the
// suffix.
TEST(QuellePruefen, Gruende) {
  struct Fall {
    const char* schluessel;
    // Typed as json so that a row can hold the wrong type too: nullptr becomes JSON null, and true
    // stays a boolean that must not pass as the number 1.
    json wert;
    const char* grund;
  };
  const std::vector<Fall> faelle{
      {"url", nullptr, "url"},
      {"url", "", "url"},
      {"url", 5, "url"},
      {"url", URL + " x", "url"},
      {"url", URL + "\t", "url"},
      {"url", "https://konto.r2.cloudflarestorage.com/" + std::string(8200, 'a'), "url"},
      {"url", "kein-adresse", "url"},
      {"url", "https://example.com/t.m4a", "host"},
      {"groesse", 0, "groesse"},
      {"groesse", 50000001, "groesse"},
      {"groesse", 12.5, "groesse"},
      {"groesse", true, "groesse"},
      {"groesse", "1234", "groesse"},
      {"sha256", std::string(63, 'a'), "sha256"},
      {"sha256", std::string(63, 'a') + "g", "sha256"},
      {"sha256", nullptr, "sha256"},
  };
  for (const auto& fall : faelle) {
    // Starts from the valid source for every row, so that the errors do not add up.
    json quelle = gueltige_quelle();
    quelle[fall.schluessel] = fall.wert;
    const auto ergebnis = quelle_pruefen(quelle);
    ASSERT_TRUE(std::holds_alternative<std::string>(ergebnis)) << fall.schluessel << " " << fall.wert.dump();
    EXPECT_EQ(std::get<std::string>(ergebnis), fall.grund) << fall.schluessel << " " << fall.wert.dump();
  }
  // Something other than an object has no field to blame and gets a text of its own.
  EXPECT_EQ(std::get<std::string>(quelle_pruefen(json::array())), "quelle fehlt");
}

// The suffix as the settings give it: a leading dot or none, any letter case;
// a host must end in "." + suffix, so a longer label that merely ends in the
// same letters is refused.
TEST(HostEndung, LabelGrenzeMitEinstellung) {
  // endung is the raw setting as a user would write it, not the suffix that the address rule
  // compares with.
  struct Fall {
    const char* endung;  // the setting
    const char* url;
    bool erlaubt;
    const char* grund;
  };
  const Fall faelle[] = {
      {"example.net", "https://a.example.net/t.m4a", true, "Unterdomain"},
      {"example.net", "https://evilexample.net/t.m4a", false, "kein Punkt vor der Endung"},
      {"example.net", "https://example.net/t.m4a", false, "nur die Endung"},
      {".example.net", "https://a.example.net/t.m4a", true, "Punkt der Einstellung entfernt"},
      {".example.net", "https://evilexample.net/t.m4a", false, "Punkt der Einstellung ändert die Grenze nicht"},
      {"..example.net", "https://a.example.net/t.m4a", true, "mehrere Punkte entfernt"},
      {"Example.NET", "https://A.EXAMPLE.net/t.m4a", true, "Groß/klein egal"},
      {"example.net", "https://a.example.net.boese.de/t.m4a", false, "Endung nicht am Ende"},
      {"example.net", "https://a.b.example.net/t.m4a", true, "tiefere Unterdomain"},
  };
  for (const auto& fall : faelle) {
    // Goes through both steps as a pair: the setting is cleaned first, then the result is given to
    // the address rule. ".example.net" and "Example.NET" therefore have to behave like
    // "example.net".
    const std::string endung = erlaubte_host_endung(json{{EINSTELLUNG_HOST_ENDUNG, fall.endung}});
    EXPECT_EQ(adresse_erlaubt(fall.url, endung), fall.erlaubt) << fall.grund << ": " << fall.url;
  }
}

TEST(HostEndung, StandardOhneBrauchbareEinstellung) {
  // Each of these settings is unusable in its own way: the key is absent, its value has the wrong
  // type or leaves no suffix once the dots are removed, or the settings are null and not an object
  // at all.
  for (const json& einstellungen : {json::object(), json{{EINSTELLUNG_HOST_ENDUNG, 5}},
                                    json{{EINSTELLUNG_HOST_ENDUNG, "..."}}, json{{EINSTELLUNG_HOST_ENDUNG, ""}}, json()}) {
    EXPECT_EQ(erlaubte_host_endung(einstellungen), "r2.cloudflarestorage.com") << einstellungen.dump();
  }
  EXPECT_FALSE(host_gehoert_zu("example.net", ""));
}

// The throwing form of the source check: the code is the fixed one for invalid music, and the
// reason string becomes the error's text. The host here ends in the suffix's letters but has no
// dot before them.
TEST(GepruefteQuelle, WirftMitGrund) {
  json quelle = gueltige_quelle();
  quelle["url"] = "https://evilr2.cloudflarestorage.com/t.m4a";
  try {
    gepruefte_quelle(quelle, "r2.cloudflarestorage.com");
    FAIL() << "nicht abgelehnt";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, CODE_MUSIK_UNGUELTIG);
    EXPECT_EQ(fehler.text, "host");
  }
}

// Drops scheme, user part, port, path and query and lower-cases the rest. It only extracts: it
// also names hosts that adresse_erlaubt would refuse, such as the one with a user part, so its
// result says nothing about permission.
TEST(HostVon, NurDerHost) {
  EXPECT_EQ(host_von("https://Konto.R2.cloudflarestorage.com:443/a/b?X-Amz-Signature=geheim"),
            "konto.r2.cloudflarestorage.com");
  EXPECT_EQ(host_von("https://nutzer:pw@h.example.net/x"), "h.example.net");
  EXPECT_EQ(host_von("kaputt"), "");
}

}  // namespace
}  // namespace fieldreel::musik
