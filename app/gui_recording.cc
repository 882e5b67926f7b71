#include "app/gui_recording.h"

#include "app/output_panel.h"
#include "app/recording_events.h"
#include "app/redraw_window.h"
#include "app/report_chart.h"
#include "app/window_handles.h"
#include "frame/format_message.h"
#include "recorder/command_summary.h"
#include "run/recorder.h"
#include "widgets/button.h"
#include "widgets/text_view.h"

namespace {

// The panel after `taken` of `total` samples (0: until the command ends). Nothing is echoed:
// the console gets the whole result once, as it would without the window.
void show_progress(const char* action, long long taken, long long total, const std::string& text) {
  RunResult so_far;
  so_far.text = text;
  const std::string status =
      total > 0 ? format_message("%s: sample %lld/%lld", action, taken, total)
                : format_message("%s: sample %lld, until the command ends", action, taken);
  show_panel_texts(run_result_panel_texts(so_far, status, report_view->max_length));
  // The newest sample line at the bottom of the view: the caret goes before the text's last LF.
  const int length = static_cast<int>(report_view->text.size());
  report_view->caret = length > 0 && report_view->text.back() == '\n' ? length - 1 : length;
  report_view->scroll_to_caret();
}

}  // namespace

WindowRecording record_in_window(const std::vector<std::string>& args, const char* action) {
  RecordingEvents events;
  WindowRecording run;
  RecordingHooks hooks;
  hooks.after_sample = [&](const Recording& recording, const std::string& text) {
    run.taken = static_cast<int>(recording.sampled);
    show_progress(action, recording.sampled, recording.sample_limit, text);
    show_recording_chart(recording, true);
    redraw_window();
    return events.answer_pending();
  };
  hooks.wake_fd = ConnectionNumber(display);
  hooks.on_readable = [&] { return events.answer_pending(); };
  hooks.finished = [&](const Recording& recording) {
    // The status line has room for the tree's figures only; the report has the whole line.
    run.command_end = command_end_words(recording, false);
    show_recording_chart(recording, false);
  };
  // The report view shows the line too: a long command is shortened there as on a narrow
  // terminal, so that no field is quoted at length.
  hooks.summary_columns = 80;
  // A press of Record stops the recording (recording_events), so it says so meanwhile.
  clear_recording_chart();
  const std::string caption = record_button->text;
  record_button->text = "Stop";
  run.result = run_recorder(args, hooks);
  record_button->text = caption;
  run.stopped = events.stop_asked || events.closing;
  // What came while the command's tree was being stopped is answered or dropped too.
  events.answer_pending();
  return run;
}

std::string finished_status(const WindowRecording& run, const char* action) {
  if (!run.stopped && !run.command_end.empty())
    return format_message("%s: %s", action, run.command_end.c_str());
  if (!run.stopped) return format_message("%s: rc %d", action, run.result.exit_code);
  return format_message("%s: stopped after %d sample%s", action, run.taken,
                        run.taken == 1 ? "" : "s");
}
