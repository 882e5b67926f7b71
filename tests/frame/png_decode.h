// Reading back the PNGs the program writes with a real decoder (libpng), for the tests only: the
// program itself never links an image library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/x_probe.h"

struct DecodedPng {
  bool ok = false;
  std::string error;  // the decoder's message when not ok
  bool rgb8 = false;  // the file itself is 8-bit RGB without alpha
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom, red, green, blue
};

DecodedPng decode_png_file(const std::string& path);

// A window capture as the RGB bytes write_png takes.
std::vector<uint8_t> capture_rgb(const Capture& capture);
