#pragma once
// Test fixture of the request checks: a packaged installation in a fresh
// temporary folder with two recordings in the video folder, and helpers that lay
// prepared photos and sponsor logos into their caches.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/orte.hpp"
#include "jobs/render_anfrage.hpp"

namespace fieldreel::test {

namespace fs = std::filesystem;
using nlohmann::json;

inline constexpr const char* FOTO_A = "0a1b2c3d-0000-4000-8000-00000000000a";
inline constexpr const char* FOTO_B = "0a1b2c3d-0000-4000-8000-00000000000b";
inline constexpr const char* LOGO_A = "5f0e0d0c-1111-4111-8111-0000000000aa";

class AnfrageUmgebung : public ::testing::Test {
 public:
  // A file-form request for src.
  static json datei_anfrage(const std::string& src);
  // A games-form request: `spiele` games with `dateien` files each, all naming A.mp4.
  static json spiele_anfrage(const std::string& umfang, std::size_t spiele, std::size_t dateien = 1);

 protected:
  void SetUp() override;
  void TearDown() override;

  const Orte& orte() const { return *orte_; }
  fs::path videos() const { return orte_->get_videos_dir(); }

  static fs::path lege_an(const fs::path& pfad, const std::string& inhalt);
  // A photo id.jpg in the photo cache (JPEG signature unless inhalt is given).
  fs::path foto(const std::string& id, const std::string& inhalt = "\xFF\xD8\xFF\xE0rest");
  // A stored own-music import of 30 s in the own-music folder; returns a valid
  // own-music choice of it for a request.
  json eigene_musik_ablegen();
  // The signature and IHDR chunk of a PNG of breite_px × hoehe_px, and a rest.
  static std::string png_kopf(std::uint32_t breite_px = 320, std::uint32_t hoehe_px = 80);
  // A logo <id>.png in the sponsor cache (a PNG head unless inhalt is given).
  fs::path logo(const std::string& id, const std::string& inhalt = png_kopf());

  std::variant<jobs::RenderAuftrag, HandlerAntwort> pruefe(const json& anfrage, jobs::Faehigkeiten faehig = {}) const {
    return jobs::pruefe_render_anfrage(anfrage, orte(), faehig);
  }

  fs::path wurzel_;
  std::unique_ptr<Orte> orte_;
};

// The answer of a refused check, or a failure when the request was accepted.
HandlerAntwort antwort_von(const std::variant<jobs::RenderAuftrag, HandlerAntwort>& ergebnis);
// The accepted request, or a failure with the answer.
jobs::RenderAuftrag auftrag_von(const std::variant<jobs::RenderAuftrag, HandlerAntwort>& ergebnis);

}  // namespace fieldreel::test
