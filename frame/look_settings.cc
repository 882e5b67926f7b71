#include "frame/look_settings.h"

#include <cstdlib>
#include <cstring>

RoundedStyle rounded_style;

bool rounded_look_active() {
  if (!rounded_style.enabled) return false;
  const char* v = std::getenv("QUILLKIT_ROUNDED");
  return !(v && (std::strcmp(v, "0") == 0 || std::strcmp(v, "off") == 0));
}

RenderMode render_mode_from_word(const char* word) {
  if (word == nullptr) return RenderMode::Retained;
  if (std::strcmp(word, "immediate") == 0) return RenderMode::Immediate;
  if (std::strcmp(word, "dirty") == 0) return RenderMode::Dirty;
  return RenderMode::Retained;  // "retained", "prerender" and every unknown word
}

RenderMode& render_mode() {
  // A function-local static is initialised exactly once, even with concurrent first calls.
  static RenderMode mode = render_mode_from_word(std::getenv("QUILLKIT_RENDER_MODE"));
  return mode;
}
