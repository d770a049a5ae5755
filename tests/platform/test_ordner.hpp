#pragma once
// A fresh folder per test of the platform layer, named after the process and
// the test, removed again at the end.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fieldreel::test {

class TestOrdner : public ::testing::Test {
 protected:
  void SetUp() override {
    wurzel_ = std::filesystem::temp_directory_path() /
              ("fieldreel_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(wurzel_);
    std::filesystem::create_directories(wurzel_);
  }
  void TearDown() override { std::filesystem::remove_all(wurzel_); }

  std::filesystem::path wurzel_;
};

}  // namespace fieldreel::test
