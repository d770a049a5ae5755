#pragma once
// How the image services reach the outside: the fetch from public addresses
// and the downloads from the object store. Start-up builds one with the
// defaults; tests hand in their CA, resolver and store address in code (never
// through the settings file).

#include "common/curl_griff.hpp"
#include "library/bild_adresse.hpp"

namespace fieldreel::library {

struct AbrufOptionen {
  BildOptionen bild;
  CurlZugang speicher;  // photos and logos
};

}  // namespace fieldreel::library
