/*
 * Decodes what follows the first comma; the media type before it is not examined, so addresses of
 * other types also pass.
 */
#include "render/daten_adresse.hpp"

#include "common/base64.hpp"

namespace fieldreel::render {

std::optional<std::string> daten_adresse_bytes(std::string_view adresse) {
  const std::size_t komma = adresse.find(',');
  if (komma == std::string_view::npos) return std::nullopt;
  auto bytes = base64_lesen(adresse.substr(komma + 1));
  if (!bytes || bytes->empty()) return std::nullopt;
  return bytes;
}

}  // namespace fieldreel::render
