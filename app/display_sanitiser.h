// Recorder text made safe for the window's 8-bit core font: terminal sequences removed, the
// sparkline block characters turned into the ASCII ramp ".:-=+*#@", and every other byte
// outside printable ASCII (tab and line feed kept) shown as '?'.
#pragma once

#include <string>
#include <string_view>

std::string sanitize_for_display(std::string_view text);
