#include "render/elide_text.h"

#include "render/text_width.h"

std::string elide_text(const Style& style, const std::string& text, int max_width) {
  if (max_width <= 0) return std::string();
  if (text_width(style.font, text) <= max_width) return text;
  static const std::string ellipsis = "...";
  std::string head = text;
  if (max_width < text_width(style.font, ellipsis)) {
    while (!head.empty() && text_width(style.font, head) > max_width) head.pop_back();
    return head;
  }
  while (!head.empty() && text_width(style.font, head + ellipsis) > max_width) head.pop_back();
  return head + ellipsis;
}
