#pragma once
// Sponsor ids of the card tests: UUIDs in lower case, as logo file stems and
// as the ids the clip note lists.

namespace fieldreel::testhilfe {

inline constexpr const char* SPONSOR_UUID_A = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
inline constexpr const char* SPONSOR_UUID_B = "1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e";
inline constexpr const char* SPONSOR_UUID_C = "2c3d4e5f-6a7b-4c8d-9e0f-1a2b3c4d5e6f";

}  // namespace fieldreel::testhilfe
