// The recorder's usage lines, which the console's help and the run's refusals both show.
#pragma once

#include <string>

// The recorder's usage lines.
void append_recorder_usage(std::string& text);
