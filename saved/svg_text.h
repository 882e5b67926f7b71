// Text for the saved plot: escaped for XML, and shaped so that every renderer draws the same
// characters (librsvg, browsers, ImageMagick's own renderer).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text for an XML text node or attribute: markup characters as entities, line breaks and tabs
// as blanks, and what XML cannot hold (other control characters, bytes that are not UTF-8,
// U+FFFE and U+FFFF) as U+FFFD. At most `limit` characters; a longer text ends in "…".
std::string xml_text(std::string_view text, size_t limit);

// xml_text for a text that is drawn, which is the text as typed, so that what is copied from
// the drawing is what was typed. ImageMagick's own renderer (without librsvg) drops a drawn
// text from a "/*" on, reading it as a comment; no character that draws nothing is put in to
// keep it off, since a copy would carry it: that fault is left to the renderer.
std::string drawn_text(std::string_view text, size_t limit);

// The text in lines of at most `per_line` characters, each broken after the last blank that
// keeps it within the limit (or at the limit, in a word longer than a line), blanks at the
// breaks dropped. At most `max_lines` lines; the last of them ends in "…" when text is left.
std::vector<std::string> wrapped_lines(std::string_view text, size_t per_line, size_t max_lines);

// About how wide `text` is drawn at `font_size` in a sans-serif face: for laying out a legend,
// on the wide side so that entries do not run into each other.
double estimated_text_width(std::string_view text, double font_size);
