#pragma once
// Which form a render request has, the few request facts that the render
// paths and the request checks both read, and the render's reading of a whole
// single-file request. Pure functions of the request JSON.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "render/einzel_anfrage.hpp"

namespace fieldreel::render {

inline constexpr std::array<std::string_view, 2> UMFAENGE{"spiel", "wettbewerb"};
inline constexpr std::array<std::string_view, 3> ZWISCHENTITEL_ARTEN{"einblendung", "titeltafel", "ohne"};
inline constexpr std::string_view ZWISCHENTITEL_STANDARD = "einblendung";
inline constexpr std::array<std::string_view, 3> FOTO_ARTEN{"ohne", "rahmen", "zwischen"};
inline constexpr std::array<std::string_view, 3> SPONSOR_PLAETZE{"vorspann", "abspann", "tafel"};

// Whether a JSON value counts as false in a request: missing (null), false, 0,
// an empty text, an empty list or an empty object.
bool ist_leer_wert(const nlohmann::json& wert);

// The games form: `src` missing or counting as false, and `spiele` present and
// not null. Every other request (also one with both `src` and `spiele`) is in the
// file form.
bool ist_spiele_form(const nlohmann::json& anfrage);

// The request's `zwischentitel` when it is one of ZWISCHENTITEL_ARTEN, else "einblendung".
std::string zwischentitel_art(const nlohmann::json& anfrage);

// A personal clip: `persoenlich` true, `umfang` "spiel" and no `src`.
bool ist_persoenlich(const nlohmann::json& anfrage);

// The member as text when it is a non-empty text, else empty.
std::string nicht_leerer_text(const nlohmann::json& objekt, std::string_view schluessel);

// A JSON value that is a UUID text (common/text.hpp).
bool ist_uuid_wert(const nlohmann::json& wert);

// The chosen photo ids of a photo choice object: vorspann, abspann, then for art
// "zwischen" the members of `zwischen`; only texts, each once, in this order.
// No object or art "ohne" chooses none.
std::vector<std::string> gewaehlte_foto_ids(const nlohmann::json& fotos);

// The places of a sponsor choice that are present and not null, in the order
// of SPONSOR_PLAETZE; a value that is not an object has none.
std::vector<std::string> sponsor_plaetze(const nlohmann::json& sponsor);

// Reads a (checked, normalised) request into the struct the render paths read;
// anything that is not an object gives the defaults. Never throws.
EinzelAnfrage einzel_anfrage_lesen(const nlohmann::json& anfrage);

}  // namespace fieldreel::render
