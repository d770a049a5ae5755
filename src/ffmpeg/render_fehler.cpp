/*
 * Decides whether a failure means a full disk, first by the error code of a system error and then
 * by searching the message for known phrases.
 */
#include "ffmpeg/render_fehler.hpp"

#include <array>
#include <cerrno>
#include <system_error>

#include "common/text.hpp"

namespace fieldreel::ffmpeg {

bool platte_voll(std::string_view text) {
  // Lower-cased ASCII; "ü" is kept as its UTF-8 bytes, which klein() leaves alone.
  const std::string klein_text = klein(text);
  static constexpr std::array<std::string_view, 5> merkmale = {
      "no space left on device", "there is not enough space on the disk", "enospc",
      "nicht genügend speicherplatz", "nicht genuegend speicherplatz"};
  for (auto merkmal : merkmale) {
    if (klein_text.find(merkmal) != std::string::npos) return true;
  }
  return false;
}

bool platte_voll(const std::exception& fehler) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&fehler)) {
    const auto& code = system->code();
    if (code == std::errc::no_space_on_device) return true;
    // EDQUOT, an exhausted quota, has no std::errc value, so the raw number is compared, and only
    // in the two categories where it is an errno value.
    if ((code.category() == std::generic_category() || code.category() == std::system_category()) &&
        code.value() == EDQUOT)
      return true;
  }
  // Errors without a matching code, RenderFehler among them, are judged by their message.
  return platte_voll(std::string_view(fehler.what()));
}

}  // namespace fieldreel::ffmpeg
