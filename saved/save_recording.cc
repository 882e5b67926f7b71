// The saved file is written only once the recording is over, through a temporary file renamed
// over it: a failed write leaves the earlier file whole, and no temporary file. A stop signal
// during the write does not cut it short (stop_signals.h).
#include "saved/save_recording.h"

#include "frame/format_message.h"
#include "frame/replace_file.h"
#include "saved/save_target.h"
#include "saved/saved_recording.h"

bool save_recording(const SaveTarget& target, const Recording& recording, std::string& message) {
  ReplacingFile file;
  std::string error;
  if (begin_replacing(target.path, file, error)) {
    switch (target.format) {
      case SaveFormat::Csv:
        write_saved_csv(recording, file.file);
        break;
      case SaveFormat::Json:
        write_saved_json(recording, file.file);
        break;
      case SaveFormat::Svg:
        write_saved_svg(recording, file.file);
        break;
      case SaveFormat::Prom:
        write_saved_prom(recording, file.file, prom_recording_name(target.path));
        break;
    }
    const bool written = finish_replacing(file, error);
    if (written) return true;
  }
  message = format_message("sparkrec: error: cannot write %s: %s", target.path.c_str(),
                           error.c_str());
  return false;
}
