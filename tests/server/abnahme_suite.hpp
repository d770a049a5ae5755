#pragma once
// The base of the acceptance suites that share one started server for all
// their tests (making the recordings is the slow part): a suite's
// SetUpTestSuite creates server_, fills its folders and calls starten(); the
// base's TearDownTestSuite stops and deletes it. Also the small helpers those
// suites read answers and folders with.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "testumgebung.hpp"

namespace fieldreel::test {

// The names in a folder; empty when it cannot be read.
inline std::set<std::string> ordner_inhalt(const fs::path& ordner) {
  std::set<std::string> namen;
  std::error_code fehler;
  for (const auto& e : fs::directory_iterator(ordner, fehler)) namen.insert(e.path().filename().string());
  return namen;
}

// The answer's body as JSON; discarded when it is none.
inline nlohmann::json als_json(const Antwort& antwort) { return nlohmann::json::parse(antwort.koerper, nullptr, false); }

class AbnahmeSuite : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static std::uint16_t port() { return server_->port(); }
  static fs::path videos() { return server_->ordner().orte().get_videos_dir(); }

  static inline GestarteterServer* server_ = nullptr;
};

}  // namespace fieldreel::test
