// The saved file is written only once the recording is over, through a temporary file renamed
// over it: an interrupted or failed write leaves the earlier file whole.
#include "frame/replace_file.h"
#include "recorder/format_message.h"
#include "recorder/save_target.h"
#include "recorder/saved_recording.h"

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
    }
    if (finish_replacing(file, error)) return true;
  }
  message = format_message("sparkrec: error: cannot write %s: %s", target.path.c_str(),
                           error.c_str());
  return false;
}
