// The kind of an image by its content: signatures, and SVG text only without
// anything that runs, embeds or reaches outside the document.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "library/bild_art.hpp"

namespace fieldreel::test {
namespace {

using library::bild_art;

// Builds the first 29 bytes of a PNG: 8 of signature, 8 of chunk length and type, 8 of size and 5
// of remaining header fields. There is no checksum and no pixel data, so tests using it show that
// the checks get by with the header.
std::string png_kopf(std::uint32_t breite_px, std::uint32_t hoehe_px) {
  // The length is given because the literal contains zero bytes; without it the string would end
  // after the signature.
  std::string kopf("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  // Width, then height, each with the most significant byte first: 5000 is 0x1388 and becomes 00
  // 00 13 88.
  for (const std::uint32_t wert : {breite_px, hoehe_px})
    for (int verschiebung = 24; verschiebung >= 0; verschiebung -= 8) kopf += static_cast<char>((wert >> verschiebung) & 0xFF);
  return kopf + std::string("\x08\x06\0\0\0", 5);
}

// Binary formats are recognised by their leading bytes, SVG by its text. nullopt means that the
// content is not accepted as an image, whether it is unknown or an SVG with forbidden parts.
TEST(BildArt, JedeArtNachIhremInhalt) {
  struct Fall {
    const char* grund;
    std::string bytes;
    std::optional<std::string> art;
  };
  // The tag is left open so that a row can add attributes to the root element before closing it.
  const std::string svg_anfang = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  // The PNG cut to eleven bytes is refused although its signature is complete, while the JPEG and
  // GIF rows pass with exactly twelve. The forbidden SVG words are found in any letter case, as in
  // "ScRiPt" or "ONCLICK". References must start with "#", also after blanks and quotes as in url(
  // '#c'), so an empty url() fails too.
  const std::vector<Fall> faelle = {
      {"PNG", png_kopf(10, 10), "image/png"},
      {"JPEG", std::string("\xFF\xD8\xFF\xE0", 4) + "12345678", "image/jpeg"},
      {"WebP", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"GIF 87", "GIF87a123456", "image/gif"},
      {"GIF 89", "GIF89a123456", "image/gif"},
      {"eleven bytes of PNG", png_kopf(10, 10).substr(0, 11), std::nullopt},
      {"RIFF of another kind", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), std::nullopt},
      {"plain SVG", svg_anfang + "><rect/></svg>", "image/svg+xml"},
      {"SVG after BOM, declaration and comments",
       "\xEF\xBB\xBF \n<?xml version=\"1.0\"?>\n<!-- eins -->\n<!-- zwei --> <svg>\n<g/></svg>", "image/svg+xml"},
      {"inner references", svg_anfang + "><rect fill=\"url(#verlauf)\"/><use href = '#form'/>"
                           "<use xlink:href=\"#b\"/><rect style=\"fill:url( '#c')\"/></svg>", "image/svg+xml"},
      {"svg as part of a longer name", "<svgelement></svgelement>", std::nullopt},
      {"text that is not SVG", "<html><body>nein</body></html>", std::nullopt},
      {"not UTF-8", "<svg>\xFF\xFE</svg>", std::nullopt},
      {"a comment that never ends", "<!-- <svg></svg>", std::nullopt},
      {"script", svg_anfang + "><ScRiPt>alert(1)</script></svg>", std::nullopt},
      {"foreignObject", svg_anfang + "><foreignObject/></svg>", std::nullopt},
      {"entity", "<svg><!ENTITY x \"y\"></svg>", std::nullopt},
      {"doctype", "<?xml version=\"1.0\"?><svg><!DOCTYPE svg></svg>", std::nullopt},
      {"iframe", svg_anfang + "><iframe/></svg>", std::nullopt},
      {"embed", svg_anfang + "><embed/></svg>", std::nullopt},
      {"object", svg_anfang + "><object/></svg>", std::nullopt},
      {"onload", svg_anfang + " onload=\"x()\"></svg>", std::nullopt},
      {"event attribute in capitals with blanks", svg_anfang + "\n\tONCLICK = \"x()\"></svg>", std::nullopt},
      {"javascript address", svg_anfang + "><a href=\"#x\">JavaScript:x</a></svg>", std::nullopt},
      {"href to another file", svg_anfang + "><image href=\"https://fremd.test/a.png\"/></svg>", std::nullopt},
      {"xlink:href to another file", svg_anfang + "><use xlink:href='other.svg#a'/></svg>", std::nullopt},
      {"url() to another file", svg_anfang + "><rect fill=\"url(https://fremd.test/#a)\"/></svg>", std::nullopt},
      {"url() without a target", svg_anfang + "><rect style=\"fill:url()\"/></svg>", std::nullopt},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(bild_art(fall.bytes), fall.art) << fall.grund;
}

// A logo can be drawn if both sides are between 1 and 4096 pixels: 4096 by 4096 still passes, a
// height of 4097 does not.
TEST(BildArt, LogoGroesseAusDemKopf) {
  struct Fall {
    const char* grund;
    std::string bytes;
    bool zeichenbar;
  };
  const std::vector<Fall> faelle = {
      {"smallest", png_kopf(1, 1), true},
      {"largest", png_kopf(4096, 4096), true},
      {"too wide", png_kopf(5000, 100), false},
      {"too high", png_kopf(100, 4097), false},
      {"no width", png_kopf(0, 10), false},
      {"no height", png_kopf(10, 0), false},
      {"signature only", std::string(library::PNG_KENNUNG), false},
      {"another chunk first", [] {
         // Offset 12 is the chunk type, after 8 bytes of signature and 4 of length. The size bytes
         // stay in place, so the refusal can come only from the type.
         std::string b = png_kopf(10, 10);
         b.replace(12, 4, "tEXt");
         return b;
       }(), false},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(library::ist_zeichenbares_logo(fall.bytes), fall.zeichenbar) << fall.grund;
  // Reading the size applies no limit: the same 5000 by 100 header that is refused as a logo above
  // still yields its dimensions.
  const auto masse = library::png_masse(png_kopf(5000, 100));
  ASSERT_TRUE(masse.has_value());
  EXPECT_EQ(masse->breite_px, 5000u);
  EXPECT_EQ(masse->hoehe_px, 100u);
}

}  // namespace
}  // namespace fieldreel::test
