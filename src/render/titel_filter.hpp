#pragma once
// The title over the first frames of a section: a dark band, a short golden
// rule and one or two lines of text that fade in and out. Pure.

#include <string>

#include "render/schriften.hpp"

namespace fieldreel::render {

// The title of a job: its two lines as the request gave them and the fonts copied for it.
struct Titel {
  std::string oben;   // headline; empty draws "HIGHLIGHTS"
  std::string unten;  // second line; drawn only when it has a visible character
  TitelSchriften schriften;
};

// How long the title of a section of `abschnitt_s` seconds is shown:
// min(TITEL_DAUER, max(0.8, abschnitt_s − 0.1)).
double titel_dauer(double abschnitt_s);

// The title's chain of filters (joined by ","), without labels; numbers with two decimals.
std::string titel_filter(const Titel& titel, double dauer_s);

}  // namespace fieldreel::render
