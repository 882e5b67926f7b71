/*
 * Answers whether the caches are off, asking the environment only while the stored answer is still
 * negative.
 */
#include "render/caching_switch.h"

#include <cstdlib>
#include <cstring>

int caching_disabled = -1;

bool caching_is_disabled() {
  if (caching_disabled < 0) {
    const char* v = std::getenv("QUILLKIT_NO_CACHE");
    caching_disabled = (v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "on") == 0)) ? 1 : 0;
  }
  return caching_disabled == 1;
}
