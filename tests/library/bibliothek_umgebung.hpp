#pragma once
// Test fixture of the library: a packaged installation in a fresh temporary
// folder (program folder and home), with helpers to lay files into the video and
// highlights folders and to read back what is there.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "common/orte.hpp"
#include "platform/belegungen.hpp"

namespace fieldreel::test {

namespace fs = std::filesystem;

class BibliothekUmgebung : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path videos() const { return orte_->get_videos_dir(); }
  fs::path highlights() const { return orte_->get_highlights_dir(); }
  const Orte& orte() const { return *orte_; }
  platform::Belegungen& belegungen() { return belegungen_; }

  // Writes a file with the given content; returns its path.
  static fs::path lege_an(const fs::path& pfad, const std::string& inhalt = "x");
  // The names of all entries of a folder.
  static std::set<std::string> inhalt(const fs::path& ordner);
  static std::string lies(const fs::path& pfad);
  // Sets the modification time to jetzt minus alter.
  static void altere(const fs::path& pfad, std::chrono::seconds alter);

  fs::path wurzel_;
  std::unique_ptr<Orte> orte_;
  platform::Belegungen belegungen_;
};

}  // namespace fieldreel::test
