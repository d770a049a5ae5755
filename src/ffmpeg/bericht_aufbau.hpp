#pragma once
// Which lines of ffmpeg's stream report are ffmpeg's own. ffmpeg prints a file's
// tags (title, comment …) verbatim under "Metadata:", before the duration and
// the streams, so a tag can hold any text: "Duration: 10:00:00.00" or a whole
// stream line. The report's own lines are told apart by their place: ffmpeg
// indents an input's duration and stream lines by two blanks, and everything
// under a "Metadata:" or "Side data:" heading by more than that heading (the
// further lines of a many-line tag value included). Tags are never read.
// Pure; thread-safe. It does not guard against a tag *name* or a file name with
// a line break (ffmpeg prints those unindented); only tag values are its concern.

#include <optional>
#include <string_view>
#include <vector>

namespace fieldreel::ffmpeg {

// One "Stream #" line of an input and the side-data lines beneath it.
struct BerichtStrom {
  std::string_view zeile;                     // without its indentation; begins with "Stream #"
  std::string_view art;                       // the word after the stream's number: "Video", "Audio" …
  std::vector<std::string_view> seitendaten;  // the lines under its "Side data:", without indentation
};

// The structural lines of a report; views into the text, which must outlive it.
struct BerichtAufbau {
  std::optional<std::string_view> dauer_zeile;  // the input's "Duration:" line, without indentation
  std::vector<BerichtStrom> stroeme;            // in the report's order; output streams never
};

BerichtAufbau bericht_aufbau(std::string_view text);

}  // namespace fieldreel::ffmpeg
