#pragma once
// Writing values into an ffmpeg filter graph so that ffmpeg reads back exactly
// the value meant. A graph text passes three readers: the graph parser (quotes
// and backslashes, terminators "[],;"), the option parser of each filter
// (quotes and backslashes again, terminator ":"), and for drawtext's `text` the
// text expansion ("%{…}" functions, backslash escapes). Pure functions.

#include <string>
#include <string_view>

namespace fieldreel::render {

// A text for drawtext's single-quoted option `text='…'` that draws exactly the
// given characters: a backslash becomes four, ":" becomes "\:", "%" becomes
// "\\%", and an apostrophe closes the quote, is written as "\\\'" and reopens it
// ("'\\\''"). Commas, semicolons and brackets need nothing inside the quote.
// ASCII control characters (line breaks, tabs) become blanks, because drawtext
// would otherwise break the line or draw a box; blanks at either end are
// escaped as "\ " (backslash, blank), since the option parser would drop them.
std::string _escape_drawtext(std::string_view text);

// The characters a title line draws: straight apostrophes become the
// typographic one (’), the text is trimmed, and controls become blanks.
std::string titel_zeile(std::string_view text);
// A title line for the `text` option: titel_zeile, then escaped as above.
std::string _titel_text(std::string_view text);
// Whether a title line still draws something after the trimming of _titel_text.
bool titel_zeile_hat_text(std::string_view text);

// A bare option value outside quotes (a file name for fontfile or ass): both
// parsers' special characters (\ ' : and [ ] , ;) escaped, so "a:b.ttf" stays one value.
std::string filter_wert(std::string_view wert);

// A number with exactly `stellen` decimals, locale-free; negative zero as zero.
std::string dezimal(double wert, int stellen);

}  // namespace fieldreel::render
