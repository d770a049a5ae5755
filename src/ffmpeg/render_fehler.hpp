#pragma once
// The one error kind of rendering, upload versions and exports, and the test
// whether a failure means a full disk.

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fieldreel::ffmpeg {

// Codes of RenderFehler that this layer raises itself.
inline constexpr const char* CODE_RENDER_FEHLER = "render_fehler";
inline constexpr const char* CODE_ABGEBROCHEN = "abgebrochen";
// The text of every cancelled run and job.
inline constexpr const char* ABGEBROCHEN_TEXT = "Abgebrochen.";

// A rendering failure: a machine-readable code from the job error codes and a
// text for the log. Its message (what()) is the text, or the code when the text
// is empty. A run-time error, so handlers of run-time errors catch it too.
class RenderFehler : public std::runtime_error {
 public:
  RenderFehler(std::string code, std::string text)
      : std::runtime_error(text.empty() ? code : text), code(std::move(code)), text(std::move(text)) {}

  std::string code;
  std::string text;
};

// True when the failure means a full disk: a system error "no space left on
// device", or a message that says so in English or German, in any letter case.
bool platte_voll(const std::exception& fehler);
bool platte_voll(std::string_view text);

}  // namespace fieldreel::ffmpeg
