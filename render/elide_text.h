// Cutting a text to a pixel width. Button captions end in "..." when cut; a line of running text
// (a status or a message) ends in "…", which the core fonts the window uses (Latin-1) have no
// glyph for, so it is drawn as three dots in one character cell. Works on bytes.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "render/style.h"

// The text itself when it fits `max_width`; else the longest head that fits followed by "...";
// else (narrower than "...") the longest head that fits alone. Empty for a width of 0 or less.
std::string elide_text(const Style& style, const std::string& text, int max_width);

// "…" as the program's texts spell it.
constexpr const char ellipsis_text[] = "\xE2\x80\xA6";

// The cell the drawn "…" takes: the widest glyph of a font whose glyphs are all as wide (the
// fixed fonts), else the width of "..."; 8 pixels without a font.
int ellipsis_width(const XFontStruct* font);

// A line as it fits a width: the whole text, or the longest head that leaves room for "…" after
// it (trailing blanks dropped), or, narrower than "…", nothing but as much of the text as fits.
struct FittedLine {
  std::string head;
  bool elided = false;  // "…" follows the head
};
FittedLine fit_line(const XFontStruct* font, const std::string& text, int max_width);
