// Cutting a text to a pixel width, with "..." when there is room for it. Works on bytes.
#pragma once

#include <string>

#include "render/style.h"

// The text itself when it fits `max_width`; else the longest head that fits followed by "...";
// else (narrower than "...") the longest head that fits alone. Empty for a width of 0 or less.
std::string elide_text(const Style& style, const std::string& text, int max_width);
