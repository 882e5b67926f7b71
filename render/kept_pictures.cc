#include "render/kept_pictures.h"

#include <algorithm>
#include <vector>

#include "render/copy_gc.h"
#include "render/pixmap_slots.h"
#include "render/word_image.h"

namespace {

// The words mirror what the pixmap holds, so the comparison needs no read from the server; the two
// must change together.
struct KeptPicture {
  Display* display = nullptr;
  const void* owner = nullptr;
  Drawable drawable = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<uint32_t> words;
  Pixmap pixmap = 0;
};

// A handful of owners: the chart's two plots.
constexpr size_t kept_places = 8;

PixmapSlots<KeptPicture>& kept() {
  static PixmapSlots<KeptPicture>& pictures = *new PixmapSlots<KeptPicture>;
  return pictures;
}

KeptPicture& place_for(Display* display, const void* owner) {
  PixmapSlots<KeptPicture>& pictures = kept();
  for (KeptPicture& p : pictures.slots)
    if (p.display == display && p.owner == owner) return p;
  KeptPicture& place = pictures.take(display, kept_places);
  place = KeptPicture{};
  place.display = display;
  place.owner = owner;
  return place;
}

}  // namespace

bool put_kept_picture(Display* display, Drawable drawable, GC gc, int x, int y, int width,
                      int height, const uint32_t* words, const void* owner) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  KeptPicture& place = place_for(display, owner);
  if (place.pixmap != 0 && (place.width != width || place.height != height)) {
    XFreePixmap(display, place.pixmap);
    place.pixmap = 0;
    // Its room too: a picture of a size no longer shown must not hold on to its memory.
    std::vector<uint32_t>().swap(place.words);
  }
  place.drawable = drawable;
  place.x = x;
  place.y = y;
  place.width = width;
  place.height = height;
  const bool same = place.pixmap != 0 && place.words.size() == count &&
                    std::equal(words, words + count, place.words.begin());
  if (!same) {
    XImage* image = word_image(display, words, width, height);
    if (image == nullptr) return false;
    if (place.pixmap == 0)
      place.pixmap = XCreatePixmap(
          display, drawable, static_cast<unsigned>(width), static_cast<unsigned>(height),
          static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
    XPutImage(display, place.pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    place.words.assign(words, words + count);
    free_word_image(image);
  }
  XCopyArea(display, place.pixmap, drawable, copy_gc(display, drawable), 0, 0,
            static_cast<unsigned>(width), static_cast<unsigned>(height), x, y);
  return true;
}

void forget_kept_pictures(Display* display) { kept().forget(display); }
