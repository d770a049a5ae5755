#pragma once
// Tiny media files the tests make for themselves with ffmpeg's lavfi sources.

#include <filesystem>
#include <string>
#include <vector>

namespace fieldreel::testclips {

// A fresh folder for this test process, removed at exit.
const std::filesystem::path& ordner();
// The ffmpeg on PATH.
std::filesystem::path ffmpeg();
// Runs ffmpeg with these arguments (after "-v error -y"), fails the test when it fails.
void erzeugen(const std::vector<std::string>& argumente);

}  // namespace fieldreel::testclips
