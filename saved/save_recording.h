// Writing a finished recording to the file that `--save` named.
#pragma once

#include <string>

#include "recorder/recording.h"
#include "saved/save_target.h"

// Writes the recording in the target's format, replacing the file whole (replace_file.h). False
// with "sparkrec: error: cannot write FILE: REASON" in `message`; the file is then as it was.
bool save_recording(const SaveTarget& target, const Recording& recording, std::string& message);
