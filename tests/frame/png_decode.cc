/*
 * Decodes a PNG file through libpng's simplified API into packed 8-bit RGB, and flattens a window
 * capture into the same byte order, which makes the two directly comparable. A failure at any
 * stage returns early with ok still false and libpng's message in error.
 */
#include "tests/frame/png_decode.h"

#include <png.h>

DecodedPng decode_png_file(const std::string& path) {
  DecodedPng result;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    result.error = image.message;
    return result;
  }
  // Must be read before format is overwritten: from then on libpng converts to RGB, and the file's
  // own layout is no longer visible.
  result.rgb8 = image.format == PNG_FORMAT_RGB;
  image.format = PNG_FORMAT_RGB;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  // The size macro works from image.format as well as the dimensions, so it has to follow the
  // change of format.
  result.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) {
    result.error = image.message;
    png_image_free(&image);
    return result;
  }
  // Warnings (a bad checksum the decoder chose to overlook, say) count as failures here.
  if (image.warning_or_error != 0) {
    result.error = image.message;
    return result;
  }
  result.ok = true;
  return result;
}

std::vector<uint8_t> capture_rgb(const Capture& capture) {
  std::vector<uint8_t> rgb;
  rgb.reserve(capture.pixels.size() * 3);
  // A pixel 0x00112233 becomes the bytes 0x11, 0x22, 0x33; the top byte is dropped.
  for (uint32_t p : capture.pixels) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  return rgb;
}
