#pragma once
// The user's own music: importing an uploaded file into the own-music folder
// (converted to one uniform AAC form, measured, kept under the SHA-256 of the
// uploaded bytes beside a small metadata file) and reading a stored import.
//
// EigeneMusikLager serialises all imports, including their two ffmpeg runs,
// so that the check for an existing import never races a parallel import of
// the same bytes; reading a stored import takes no lock (requests only read).
// Failures are answers (status and German text), never exceptions, apart
// from an exhausted heap.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/orte.hpp"

namespace fieldreel::musik {

inline constexpr std::uint64_t MUSIK_EIGEN_MAX_BYTES = 52428800;  // 50 MiB
inline constexpr double MUSIK_EIGEN_MIN_S = 10.0;
inline constexpr std::size_t MUSIK_EIGEN_DATEINAME_MAX = 160;
inline constexpr std::string_view MUSIK_EIGEN_FORMAT = "fieldreel-eigene-musik";
inline constexpr std::string_view MUSIK_EIGEN_ENDUNGEN[] = {".mp3", ".m4a", ".wav"};

// The refusals of an oversized (413 "musik_eigen_gross") and of an empty
// upload (400 "musik_eigen_format"), shared with the upload's transport.
HandlerAntwort musik_eigen_zu_gross();
HandlerAntwort musik_eigen_leer();

// The stored metadata object of sha in ordner when the import is valid: the
// metadata parses to an object of MUSIK_EIGEN_FORMAT whose `sha256` is sha,
// whose `dauer` is a number (not a boolean) of at least MUSIK_EIGEN_MIN_S, and
// "<sha>.m4a" exists. sha must be 64 lower-case hex digits, else none.
std::optional<nlohmann::json> gespeicherte_musik(const std::filesystem::path& ordner, std::string_view sha);

// The path of the converted music of sha in ordner.
std::filesystem::path musik_datei(const std::filesystem::path& ordner, std::string_view sha);

// The display name of the X-Dateiname header: percent-decoded UTF-8,
// backslashes read as "/", the last component, trimmed; none when it is no
// valid UTF-8, empty, longer than MUSIK_EIGEN_DATEINAME_MAX characters, holds
// a control character or does not end in one of MUSIK_EIGEN_ENDUNGEN.
std::optional<std::string> anzeigename(std::string_view roher_name);

// The ffmpeg steps of an import, built apart from running them.
std::vector<std::string> wandeln_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                                        const std::filesystem::path& ziel);

// What a measurement of the converted file found.
struct Messung {
  double dauer_s = 0;
  std::optional<double> lufs;            // none when unknown or minus infinite
  std::optional<double> true_peak_dbtp;  // likewise
};
// Reads the measurement's error output: the length from the first "Duration:",
// loudness and true peak from the last loudness summary; none without a length.
std::optional<Messung> messung_lesen(std::string_view fehlerausgabe);

// The own-music folder and its import lock. One per program, shared by the
// server's connection threads.
class EigeneMusikLager {
 public:
  // The own-music folder of orte (created by the first import); ffmpeg is
  // looked up in its program folder on each import. orte must outlive it.
  explicit EigeneMusikLager(const Orte& orte) : orte_(orte) {}

  // musik_eigen_aufnehmen: imports the uploaded bytes under their display
  // name (the raw X-Dateiname header, none when absent) and answers 200 with
  // `sha256`, `dateiname`, `dauer`, `lufs`, `true_peak_dbtp` and `vorhoeren`;
  // 415 for a name that anzeigename refuses, 400/413 for empty or oversized
  // bytes, 422 for bytes that are no music ("musik_eigen_format") or shorter
  // than MUSIK_EIGEN_MIN_S ("musik_eigen_kurz"). Bytes already imported are
  // answered at once with the new name; the stored metadata keeps the first.
  // Leaves no working file behind, whatever the outcome. Blocks while another
  // import runs; each ffmpeg step may take up to 600 s.
  HandlerAntwort aufnehmen(std::string_view bytes, const std::optional<std::string>& roher_name);

 private:
  const Orte& orte_;
  std::mutex lock_;  // _musik_eigen_lock: guards the folder's files during an import
};

}  // namespace fieldreel::musik
