#pragma once
// What kind of image a run of bytes is, judged by its content alone, and the
// size a PNG announces in its header. Pure; thread-safe; never throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fieldreel::library {

inline constexpr std::string_view JPEG_KENNUNG{"\xFF\xD8\xFF", 3};
inline constexpr std::string_view PNG_KENNUNG{"\x89PNG\r\n\x1A\n", 8};

// The largest width and height of a sponsor logo the render draws.
inline constexpr std::uint32_t LOGO_SEITE_MAX_PX = 4096;

// The media type of an image: "image/png", "image/jpeg", "image/webp",
// "image/gif" by their signatures, or "image/svg+xml" for UTF-8 text that is
// an <svg> element without scripts, event attributes, entities, embedded
// documents or references outside the document. nullopt for anything else and
// for fewer than 12 bytes.
std::optional<std::string> bild_art(std::string_view bytes);

struct PngMasse {
  std::uint32_t breite_px = 0;
  std::uint32_t hoehe_px = 0;
};
// Width and height from the IHDR chunk that must follow the PNG signature;
// nullopt when the bytes do not begin so.
std::optional<PngMasse> png_masse(std::string_view bytes);

// The head of a PNG that holds its signature and IHDR size.
inline constexpr std::size_t PNG_KOPF_BYTES = 24;

// A PNG whose IHDR gives a width and height of 1 to LOGO_SEITE_MAX_PX each.
bool ist_zeichenbares_logo(std::string_view bytes);

}  // namespace fieldreel::library
