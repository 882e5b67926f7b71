/*
 * Goes through the caches in turn and drops what belongs to one display, while the connection is
 * still open to take the requests that free it.
 */
#include "render/display_caches.h"

#include "render/colour_cache.h"
#include "render/copy_gc.h"
#include "render/font_cache.h"
#include "render/frame_buffer.h"
#include "render/kept_pictures.h"
#include "render/paint_soft_box.h"
#include "render/text_width.h"

void release_display_caches(Display* display) {
  FontCache& fonts = font_cache();
  for (auto it = fonts.fonts.begin(); it != fonts.fonts.end();) {
    if (it->first.first != display) {
      ++it;
      continue;
    }
    XFreeFont(display, it->second);
    // The font is freed first, while the entry still holds its pointer; erase then gives the next
    // entry, so the loop does not advance again.
    it = fonts.fonts.erase(it);
  }
  std::erase_if(fonts.uncached, [display](const std::pair<Display*, XFontStruct*>& entry) {
    if (entry.first != display) return false;
    XFreeFont(display, entry.second);
    return true;
  });
  std::erase_if(colour_cache().pixels,
                [display](const auto& entry) { return std::get<0>(entry.first) == display; });
  // Emptied whole, whichever display is closing.
  text_width_cache().widths.clear();
  forget_soft_box_blends(display);
  release_copy_gc(display);
  forget_kept_pictures(display);
  release_frame_buffer(display);
}
