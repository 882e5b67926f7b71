/*
 * Defines the widgets' shared handles, null or zero until setup assigns them.
 */
#include "widgets/toolkit_window.h"

Display* display = nullptr;
Window main_window = 0;
GC default_gc = nullptr;
StyleRegistry style_registry;
Drawable frame_target = 0;
