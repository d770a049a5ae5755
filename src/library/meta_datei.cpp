/*
 * Derives a file name from a recording's name and size and reads the JSON object stored there;
 * since the size is part of the key, a recording whose size has changed no longer meets its old
 * metadata.
 */
#include "library/meta_datei.hpp"

#include "common/json_lesen.hpp"
#include "common/text.hpp"
#include "library/namen.hpp"

namespace fieldreel::library {

std::string vorschau_stamm(std::string_view name, std::uint64_t groesse_bytes) {
  return std::string(ohne_endung(name)) + "__" + std::to_string(groesse_bytes);
}

nlohmann::json lies_meta_datei(const std::filesystem::path& vorschau_ordner, std::string_view name,
                               std::uint64_t groesse_bytes) {
  auto gelesen = json_aus_datei(vorschau_ordner / (vorschau_stamm(name, groesse_bytes) + ".json"));
  auto* meta = std::get_if<nlohmann::json>(&gelesen);
  if (meta == nullptr || !meta->is_object()) return nlohmann::json::object();
  return std::move(*meta);
}

}  // namespace fieldreel::library
