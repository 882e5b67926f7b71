// The push button. Pointer button 1 pressed on it arms it (drawn in the style's pressed colour);
// the release clicks it when the pointer is still on it and cancels the click otherwise. Pressed,
// it takes the focus (the window takes it away again for another widget), and while it has it
// Return or space click it from the keyboard. Under the pointer its face is a little lighter.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>

#include "frame/rgb.h"
#include "render/draw.h"
#include "widgets/widget_core.h"

struct Button : WidgetCore {
  bool pressed = false;                // button 1 went down on it and is not released yet
  bool default_frame = false;          // an extra frame one pixel inside the edge
  bool hovered = false;                // the pointer is over it
  Rgb focus_rgb;                       // the focus ring
  Rgb insensitive_rgb{140, 140, 140};  // caption while not sensitive, whatever the theme
  std::function<void()> on_click;      // may be empty

  Button(std::string caption, int x, int y, int width, int height);

  // Pointer button 1 on the button arms it. True when taken.
  bool press(int px, int py, int pointer_button);
  // Ends a press of button 1: clicks when (px, py) is still on the button. True whenever a press
  // was pending, click or not.
  bool release(int px, int py, int pointer_button);
  // Return or space while focused click it.
  bool key(KeySym keysym);

  void draw();
};
