// Prepared photos and sponsor logos: only files inside their caches, named by
// their id, with the right signature (and a logo of a size the render draws),
// pass; the request then carries real paths.

#include <sys/stat.h>

#include "anfrage_umgebung.hpp"
#include "jobs/bereitlage_pruefung.hpp"

namespace fieldreel::test {
namespace {

const json FOTO_FEHLT_A{{"error", "Ein Foto ist nicht bereitgelegt – bitte den Zusammenschnitt neu starten."},
                        {"fehlerCode", "foto_fehlt"},
                        {"foto", FOTO_A}};

class Fotos : public AnfrageUmgebung {
 protected:
  // Chooses photo A as the vorspann and lists pfad_a as its path. It takes json, not a string, so
  // that null and numbers can be tried too.
  json anfrage_mit(const json& pfad_a) const {
    return json{{"fotos", {{"art", "rahmen"}, {"vorspann", FOTO_A}, {"pfade", {{FOTO_A, pfad_a}}}}}};
  }
};

TEST_F(Fotos, BereitgelegtesFotoWirdEchterPfad) {
  const fs::path datei = foto(FOTO_A);
  // The file is made 48 hours old so that the last check can tell whether the call renewed its
  // time. A photo that passes must end up with a write time less than an hour old.
  fs::last_write_time(datei, fs::file_time_type::clock::now() - std::chrono::hours(48));
  // A path with a relative part and a foreign extra entry in pfade.
  json anfrage = anfrage_mit((datei.parent_path() / ".." / datei.parent_path().filename() / datei.filename()).string());
  // Only the chosen photos may keep an entry: the comparison below expects pfade to hold photo A
  // alone, with its canonical path in place of the one containing "..".
  anfrage["fotos"]["pfade"]["fremd"] = "/etc/passwd";
  EXPECT_FALSE(jobs::fotos_pfade_pruefen(anfrage, orte().get_fotos_dir()).has_value());
  EXPECT_EQ(anfrage["fotos"]["pfade"], (json{{FOTO_A, fs::canonical(datei).string()}}));
  EXPECT_GT(fs::last_write_time(datei), fs::file_time_type::clock::now() - std::chrono::hours(1));
}

TEST_F(Fotos, GrossschreibungDerEndungGilt) {
  // The extension is matched without regard to case, so ".JPG" passes as ".jpg" does.
  const fs::path datei = lege_an(orte().get_fotos_dir() / (std::string(FOTO_A) + ".JPG"), "\xFF\xD8\xFF");
  json anfrage = anfrage_mit(datei.string());
  EXPECT_FALSE(jobs::fotos_pfade_pruefen(anfrage, orte().get_fotos_dir()).has_value());
}

TEST_F(Fotos, NichtBereitgelegteFotos) {
  const fs::path richtig = foto(FOTO_A);
  const fs::path anderes = foto(FOTO_B);
  // Name and signature are right here, so only the place outside the cache can make this path
  // fail.
  const fs::path draussen = lege_an(wurzel_ / "draussen" / (std::string(FOTO_A) + ".jpg"), "\xFF\xD8\xFF");
  // The name is right and the file lies below the cache, but its bytes begin like a PNG.
  const fs::path kein_jpeg = lege_an(orte().get_fotos_dir() / "x" / (std::string(FOTO_A) + ".jpg"), "\x89PNG");
  // The link lies inside the cache and its target outside. It must fail, so the place has to be
  // judged on the resolved path, not on the path as given.
  const fs::path verweis = orte().get_fotos_dir() / "verweis" / (std::string(FOTO_A) + ".jpg");
  fs::create_directories(verweis.parent_path());
  fs::create_symlink(draussen, verweis);
  // A directory that bears a photo's name is no photo.
  const fs::path ordner = orte().get_fotos_dir() / "ordner" / (std::string(FOTO_A) + ".jpg");
  fs::create_directories(ordner);

  // Each bad path gets the same answer as a missing file. The first one is a real cached photo,
  // but it belongs to photo B and is listed under the id of photo A.
  for (const json& pfad : {json(anderes.string()), json(draussen.string()), json(kein_jpeg.string()),
                           json(verweis.string()), json(ordner.string()), json(""), json(nullptr), json(5),
                           json((orte().get_fotos_dir() / "fehlt.jpg").string())}) {
    json anfrage = anfrage_mit(pfad);
    const auto antwort = jobs::fotos_pfade_pruefen(anfrage, orte().get_fotos_dir());
    // This has to stop the test, since the next lines read through the optional.
    ASSERT_TRUE(antwort.has_value()) << pfad.dump();
    EXPECT_EQ(antwort->status, 400);
    EXPECT_EQ(antwort->koerper, FOTO_FEHLT_A);
  }
  // Without pfade at all.
  json ohne{{"fotos", {{"art", "rahmen"}, {"vorspann", FOTO_A}}}};
  EXPECT_EQ(jobs::fotos_pfade_pruefen(ohne, orte().get_fotos_dir())->koerper, FOTO_FEHLT_A);
  // The second chosen photo fails: its id is named.
  json zwei{{"fotos", {{"art", "rahmen"}, {"vorspann", FOTO_A}, {"abspann", FOTO_B}, {"pfade", {{FOTO_A, richtig.string()}}}}}};
  // Photo A has a good path, so the answer must name B, the one without an entry in pfade.
  EXPECT_EQ(jobs::fotos_pfade_pruefen(zwei, orte().get_fotos_dir())->koerper.value("foto", ""), FOTO_B);
}

TEST_F(Fotos, FehlenderCacheOrdnerWirdNichtAngelegt) {
  // Anlegen::nein asks for the path without creating the folder. The check must then report the
  // photo as missing and must not create the folder either.
  const fs::path ordner = orte().get_fotos_dir(Anlegen::nein);
  json anfrage = anfrage_mit((ordner / (std::string(FOTO_A) + ".jpg")).string());
  EXPECT_TRUE(jobs::fotos_pfade_pruefen(anfrage, ordner).has_value());
  EXPECT_FALSE(fs::exists(ordner));
}

TEST_F(Fotos, OhneGewaehlteFotosKeinUngeprueferPfad) {
  // With art "ohne" no photo is in use, so the request passes although vorspann names one. The
  // unchecked path must still not go further, which is why pfade is expected to be emptied.
  json anfrage{{"fotos", {{"art", "ohne"}, {"vorspann", FOTO_A}, {"pfade", {{FOTO_A, "/etc/passwd"}}}}}};
  EXPECT_FALSE(jobs::fotos_pfade_pruefen(anfrage, orte().get_fotos_dir()).has_value());
  EXPECT_EQ(anfrage["fotos"]["pfade"], json::object());
}

class Sponsor : public AnfrageUmgebung {
 protected:
  // ordner is an optional output: when given, it receives the canonical logo folder if the request
  // uses a sponsor slot, and stays empty otherwise.
  std::optional<HandlerAntwort> pruefe_sponsor(json& anfrage, std::optional<fs::path>* ordner = nullptr) const {
    return jobs::sponsor_pfade_pruefen(anfrage, orte().get_sponsoren_dir(), ordner);
  }
};

const json SPONSOR_UNGUELTIG{{"error", "Die Sponsor-Angaben sind ungültig."}, {"fehlerCode", "sponsor_ungueltig"}};

// Repeats a whole string, because "ä" and "ü" take two bytes in UTF-8 and the fill constructor of
// std::string repeats only single bytes.
std::string mal(const std::string& text, std::size_t n) {
  std::string ergebnis;
  for (std::size_t i = 0; i < n; ++i) ergebnis += text;
  return ergebnis;
}

TEST_F(Sponsor, FormFehler) {
  // Each entry breaks one rule of form: sponsor must be an object, each slot in use an object too,
  // the name a string that is not blank and has at most 60 characters, the textzeile at most 80.
  // An empty logo string also counts as a bad form, not as a logo that is missing from the cache.
  const std::vector<json> sponsoren{
      json("x"),
      json::array(),
      json{{"vorspann", "Bäckerei"}},
      json{{"vorspann", {{"name", "   "}}}},
      json{{"vorspann", {{"name", ""}}}},
      json{{"vorspann", {{"name", 5}}}},
      json{{"abspann", {{"name", mal("ä", 61)}}}},
      json{{"vorspann", {{"name", "A"}, {"textzeile", mal("ü", 81)}}}},
      json{{"vorspann", {{"textzeile", 3}}}},
      json{{"tafel", {{"logo", ""}}}},
      json{{"tafel", {{"logo", 1}}}},
  };
  for (const auto& sponsor : sponsoren) {
    json anfrage{{"sponsor", sponsor}};
    const auto antwort = pruefe_sponsor(anfrage);
    ASSERT_TRUE(antwort.has_value()) << sponsor.dump();
    EXPECT_EQ(antwort->status, 400);
    EXPECT_EQ(antwort->koerper, SPONSOR_UNGUELTIG) << sponsor.dump();
  }
}

TEST_F(Sponsor, GrenzenZaehlenZeichen) {
  // The longest texts that still pass. The name is trimmed before it is counted, otherwise its
  // four spaces would make 64. Characters are counted, not bytes: 60 "ä" are 120 bytes and 80 "ü"
  // are 160. A slot set to null is skipped, and an unknown key stays untouched.
  json anfrage{{"sponsor",
                {{"vorspann", {{"name", "  " + mal("ä", 60) + "  "}, {"textzeile", mal("ü", 80)}}},
                 {"abspann", nullptr},
                 {"weiteres", 1}}}};
  std::optional<fs::path> ordner;
  EXPECT_FALSE(pruefe_sponsor(anfrage, &ordner).has_value());
  EXPECT_EQ(anfrage["sponsor"]["weiteres"], 1);
  EXPECT_EQ(ordner, fs::canonical(orte().get_sponsoren_dir()));
}

TEST_F(Sponsor, OhnePlatzNichtsZuPruefen) {
  // Without a slot in use the request passes and the folder is not reported.
  for (const json& sponsor : {json(nullptr), json::object(), json{{"vorspann", nullptr}, {"tafel", nullptr}}}) {
    json anfrage{{"sponsor", sponsor}};
    std::optional<fs::path> ordner;
    EXPECT_FALSE(pruefe_sponsor(anfrage, &ordner).has_value()) << sponsor.dump();
    EXPECT_FALSE(ordner.has_value());
  }
}

TEST_F(Sponsor, LogoWirdEchterPfad) {
  const fs::path datei = logo(LOGO_A);
  // A second logo gets its own id by changing the end of the first one, and its upper-case
  // extension must be accepted.
  const fs::path gross = lege_an(orte().get_sponsoren_dir() / (std::string(LOGO_A).substr(0, 35) + "b.PNG"), png_kopf());
  json anfrage{{"sponsor",
                {{"tafel", {{"logo", (datei.parent_path() / "." / datei.filename()).string()}}},
                 {"abspann", {{"name", "X"}, {"logo", gross.string()}}}}}};
  EXPECT_FALSE(pruefe_sponsor(anfrage).has_value());
  EXPECT_EQ(anfrage["sponsor"]["tafel"]["logo"], fs::canonical(datei).string());
  EXPECT_EQ(anfrage["sponsor"]["abspann"]["logo"], fs::canonical(gross).string());
}

TEST_F(Sponsor, LogoBisZurGroesstenSeiteDesRendersGeht) {
  // 4096 pixels is the longest side that passes. The 4097 in the test of rejected logos is the
  // first that fails.
  const fs::path datei = logo(LOGO_A, png_kopf(4096, 1));
  json anfrage{{"sponsor", {{"tafel", {{"logo", datei.string()}}}}}};
  EXPECT_FALSE(pruefe_sponsor(anfrage).has_value());
}

TEST_F(Sponsor, NichtBereitgelegteLogos) {
  const fs::path richtig = logo(LOGO_A);
  // The paths below differ from a good logo in one respect each, so that every rule is tried by
  // itself. This one has a proper name and place but the signature of a GIF.
  const fs::path kein_png = logo("5f0e0d0c-1111-4111-8111-0000000000bb", "GIF89a");
  // The bytes are right, but the file name is no id.
  const fs::path kein_uuid = lege_an(orte().get_sponsoren_dir() / "logo.png", png_kopf());
  // A logo has to lie directly in the folder; one in a subfolder fails even with the right name
  // and bytes.
  const fs::path tiefer = lege_an(orte().get_sponsoren_dir() / "sub" / (std::string(LOGO_A) + ".png"), png_kopf());
  const fs::path draussen = lege_an(wurzel_ / "draussen" / (std::string(LOGO_A) + ".png"), png_kopf());
  const fs::path jpg = lege_an(orte().get_sponsoren_dir() / (std::string(LOGO_A) + ".jpg"), png_kopf());
  // Sizes the render cannot draw, and a signature without its header.
  const fs::path breit = logo("5f0e0d0c-1111-4111-8111-0000000000e1", png_kopf(5000, 100));
  const fs::path hoch = logo("5f0e0d0c-1111-4111-8111-0000000000e2", png_kopf(100, 4097));
  // A side of zero is refused like one that is too long.
  const fs::path leer = logo("5f0e0d0c-1111-4111-8111-0000000000e3", png_kopf(0, 10));
  // These are the eight signature bytes alone. No header follows, so there is no size to read.
  const fs::path nur_kennung = logo("5f0e0d0c-1111-4111-8111-0000000000e4", "\x89PNG\r\n\x1A\n");
  const fs::path verweis = orte().get_sponsoren_dir() / "5f0e0d0c-1111-4111-8111-0000000000cc.png";
  fs::create_symlink(draussen, verweis);
  for (const fs::path& pfad : {kein_png, kein_uuid, tiefer, draussen, jpg, verweis, breit, hoch, leer, nur_kennung,
                               orte().get_sponsoren_dir() / "5f0e0d0c-1111-4111-8111-0000000000dd.png"}) {
    // The vorspann carries a good logo, so the answer has to name abspann as the slot that failed.
    // A check that stopped after the first slot would let this request pass.
    json anfrage{{"sponsor", {{"vorspann", {{"name", "A"}, {"logo", richtig.string()}}}, {"abspann", {{"logo", pfad.string()}}}}}};
    const auto antwort = pruefe_sponsor(anfrage);
    ASSERT_TRUE(antwort.has_value()) << pfad;
    EXPECT_EQ(antwort->status, 400);
    EXPECT_EQ(antwort->koerper,
              (json{{"error", "Ein Sponsor-Logo ist nicht bereitgelegt – bitte den Zusammenschnitt neu starten."},
                    {"fehlerCode", "sponsor_logo_fehlt"},
                    {"platz", "abspann"}}))
        << pfad;
  }
}

}  // namespace
}  // namespace fieldreel::test
