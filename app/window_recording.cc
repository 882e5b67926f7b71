#include "app/window_recording.h"

#include <algorithm>
#include <string_view>

#include "app/display_sanitiser.h"
#include "app/output_panel.h"
#include "app/output_panel_text.h"
#include "app/recording_events.h"
#include "app/redraw_window.h"
#include "app/report_chart.h"
#include "app/window_handles.h"
#include "frame/format_message.h"
#include "recorder/command_summary.h"
#include "run/run_recorder.h"
#include "widgets/button.h"
#include "widgets/label.h"
#include "widgets/text_view.h"

void show_live_sample(LiveReport& live, const char* action, const Recording& recording,
                      const std::string& text) {
  // Only what the recorder added since the last sample is sanitised and appended; the text
  // starts again when it was made anew (points merged, its lines then come at the end).
  if (text.size() < live.shown || live.shown == 0) {
    report_view->text.clear();
    live.shown = 0;
  }
  report_view->text += sanitize_for_display(std::string_view(text).substr(live.shown));
  live.shown = text.size();
  // What the view shows, and no more than twice that many bytes: cut back to half at a time, so
  // that the cutting costs little a sample.
  if (report_view->text.size() > 2 * live_report_bytes)
    keep_last_lines(report_view->text, live_report_bytes);

  const long long total = recording.sample_limit;
  const long long taken = recording.sample_count;
  const std::string status =
      total > 0 ? format_message("%s: sample %lld/%lld", action, taken, total)
                : format_message("%s: sample %lld, until the command ends", action, taken);
  // The summary line: the newest sample line, the view's last line with text.
  const std::string& shown = report_view->text;
  const size_t last = shown.find_last_not_of('\n');
  std::string summary;
  if (last != std::string::npos) {
    const size_t line_feed = shown.rfind('\n', last);
    const size_t first = line_feed == std::string::npos ? 0 : line_feed + 1;
    summary = shown.substr(first, std::min(last + 1 - first, summary_line_limit));
  }
  set_panel_line(status_label, status);
  set_panel_line(summary_label, summary);
  // The newest sample line at the bottom of the view: the caret goes before the text's last LF.
  const int length = static_cast<int>(report_view->text.size());
  report_view->caret = length > 0 && report_view->text.back() == '\n' ? length - 1 : length;
  report_view->scroll_to_caret();
  show_recording_chart(recording, true);
}

WindowRecording record_in_window(const RecordingSettings& settings, const char* action) {
  RecordingEvents events;
  WindowRecording run;
  RecordingHooks hooks;
  LiveReport live;
  hooks.after_sample = [&](const Recording& recording, const std::string& text) {
    run.sample_count = static_cast<int>(recording.sample_count);
    show_live_sample(live, action, recording, text);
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
  // A long recording's rows fit the report view, not whatever terminal started the window.
  hooks.report_columns = 80;
  // A press of Record stops the recording (recording_events), so it says so meanwhile.
  clear_recording_chart();
  const std::string caption = record_button->text;
  record_button->text = "Stop";
  run.result = run_recording(settings, hooks);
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
  return format_message("%s: stopped after %d sample%s", action, run.sample_count,
                        run.sample_count == 1 ? "" : "s");
}
