#include "library/meta_datei.hpp"

#include "common/text.hpp"
#include "library/namen.hpp"

namespace fieldreel::library {

std::string vorschau_stamm(std::string_view name, std::uint64_t groesse_bytes) {
  return std::string(ohne_endung(name)) + "__" + std::to_string(groesse_bytes);
}

nlohmann::json lies_meta_datei(const std::filesystem::path& vorschau_ordner, std::string_view name,
                               std::uint64_t groesse_bytes) {
  const auto inhalt = datei_lesen((vorschau_ordner / (vorschau_stamm(name, groesse_bytes) + ".json")).string());
  if (!inhalt) return nlohmann::json::object();
  auto meta = nlohmann::json::parse(*inhalt, nullptr, /*allow_exceptions=*/false);
  if (!meta.is_object()) return nlohmann::json::object();
  return meta;
}

}  // namespace fieldreel::library
