/*
 * Sorts file names by their ending or prefix and cuts them into stem, extension and last path
 * component. The test for upload copies and the canonical name both rest on upload_endung_laenge,
 * so they cannot disagree about a name. Functions that return a string_view point into the
 * caller's text, which must outlive the result.
 */
#include "library/namen.hpp"

#include "common/dateinamen.hpp"
#include "common/text.hpp"

namespace fieldreel::library {

namespace {

// Only name is lower-cased, so ende must be passed in lower case. The size test keeps the start of
// substr from wrapping below zero.
bool endet_ohne_gross_klein(std::string_view name, std::string_view ende) {
  return name.size() >= ende.size() && klein(name.substr(name.size() - ende.size())) == ende;
}

// The length of an upload-version ending at the end of the name, or 0.
std::size_t upload_endung_laenge(std::string_view name) {
  if (endet_ohne_gross_klein(name, "_hd.mp4")) return 7;
  constexpr std::string_view schluss = ").mp4";
  if (!endet_ohne_gross_klein(name, schluss)) return 0;
  // For "Spiel_HD (12).mp4" (17 bytes) the digits end at 12 and start at 10, "_HD (" fills 5 to 9,
  // and the result is 17 - (10 - 5) = 12, which leaves "Spiel".
  std::size_t ende_ziffern = name.size() - schluss.size();
  std::size_t anfang_ziffern = ende_ziffern;
  while (anfang_ziffern > 0 && ist_ziffer(name[anfang_ziffern - 1])) --anfang_ziffern;
  if (anfang_ziffern == ende_ziffern) return 0;
  constexpr std::string_view auf = "_hd (";
  if (anfang_ziffern < auf.size() || klein(name.substr(anfang_ziffern - auf.size(), auf.size())) != auf) return 0;
  return name.size() - (anfang_ziffern - auf.size());
}

}  // namespace

bool hat_video_endung(std::string_view name) {
  for (std::string_view erweiterung : VIDEO_EXTENSIONS) {
    if (endet_ohne_gross_klein(name, erweiterung)) return true;
  }
  return false;
}

bool ist_arbeitsdatei(std::string_view name) {
  return name.starts_with(DOWNSCALE_ARBEITS_PRAEFIX);
}

bool ist_aufnahme_name(std::string_view name) { return hat_video_endung(name) && !ist_arbeitsdatei(name); }

bool ist_upload_fassung_name(std::string_view name) { return upload_endung_laenge(name) > 0; }

std::string canonical_video_name(std::string_view name) {
  const std::size_t laenge = upload_endung_laenge(name);
  if (laenge == 0) return std::string(name);
  return std::string(name.substr(0, name.size() - laenge)) + ".mp4";
}

// ohne_endung returns a view into the temporary canonical name, so it is copied into a string
// before that temporary ends with the expression.
std::string kanonischer_stamm(std::string_view name) { return std::string(ohne_endung(canonical_video_name(name))); }

std::string_view ohne_endung(std::string_view name) {
  const std::size_t punkt = name.rfind('.');
  if (punkt == std::string_view::npos) return name;
  // For ".." nothing but dots is found, and npos is greater than punkt, so the name stays whole.
  if (name.find_first_not_of('.') > punkt) return name;  // only leading dots
  return name.substr(0, punkt);
}

std::string_view endung(std::string_view name) { return name.substr(ohne_endung(name).size()); }

std::string_view ohne_video_endung(std::string_view name) {
  for (std::string_view erweiterung : VIDEO_EXTENSIONS) {
    if (endet_ohne_gross_klein(name, erweiterung)) return name.substr(0, name.size() - erweiterung.size());
  }
  return name;
}

std::string_view letzte_pfadkomponente(std::string_view text) {
  const std::size_t trenner = text.find_last_of("/\\");
  // Text ending in a separator gives an empty component, which gesendeter_dateiname then refuses.
  return trenner == std::string_view::npos ? text : text.substr(trenner + 1);
}

std::optional<std::string> gesendeter_dateiname(std::string_view text) {
  const std::string_view name = letzte_pfadkomponente(text);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(name);
}

}  // namespace fieldreel::library
