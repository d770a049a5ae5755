#pragma once
// Small synthetic camera cards and video folders, built by the tests in a
// temporary folder that is removed again.

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fieldreel::test {

// A fresh temporary folder, removed with everything in it at the end.
class TempOrdner {
 public:
  TempOrdner();
  ~TempOrdner();
  TempOrdner(const TempOrdner&) = delete;
  TempOrdner& operator=(const TempOrdner&) = delete;

  const std::filesystem::path& pfad() const { return pfad_; }

  // Writes bytes to pfad()/relativ, making the folders on the way.
  std::filesystem::path schreiben(const std::string& relativ, std::string_view bytes) const;
  std::filesystem::path ordner(const std::string& relativ) const;
  // A sparse file of the given size (only its size is ever read).
  std::filesystem::path datei_der_groesse(const std::string& relativ, std::uintmax_t groesse_bytes) const;

 private:
  std::filesystem::path pfad_;
};

// The text of a match file with the named fields.
std::string match_json(const std::string& id, const std::string& name, const std::string& start,
                       const nlohmann::json& video_list, const nlohmann::json& heim = nlohmann::json::object(),
                       const nlohmann::json& gast = nlohmann::json::object());

}  // namespace fieldreel::test
