#include "app/window_actions.h"

#include "app/console_echo.h"
#include "app/output_panel.h"
#include "app/redraw_window.h"
#include "app/report_chart.h"
#include "app/window_handles.h"
#include "app/window_record_fields.h"
#include "app/window_recording.h"
#include "frame/background_worker.h"
#include "recorder/command_tree.h"
#include "recorder/example_recording.h"
#include "recorder/shell_command.h"
#include "run/recording_settings.h"
#include "widgets/button.h"
#include "widgets/entry.h"
#include "widgets/text_view.h"

void show_example_data(const char* status) {
  const RunResult example = make_example_recording();
  echo_on_console(example);
  show_panel_texts(example_panel_texts(example, status, report_view->max_length));
  show_recording_chart(example_recording_figures(), false);
}

void record_from_fields() {
  const RecordFields fields = trim_record_fields(
      {pid_entry->text, command_entry->text, interval_entry->text, samples_entry->text});
  RecordingSettings settings;
  if (!read_record_fields(fields, settings) || !within_gui_bounds(settings)) {
    show_run_result(gui_bounds_result(), gui_bounds_status);
    clear_recording_chart();
    return;
  }
  if (!pid_field_usable(fields, settings)) {
    show_run_result(gui_pid_result(), gui_pid_status);
    return;
  }
  const WindowRecording run = record_in_window(settings, "record");
  show_run_result(run.result, finished_status(run, "record"));
}

void run_selftest_action() {
  RecordingSettings settings;
  settings.selftest = true;
  const WindowRecording run = record_in_window(settings, "selftest");
  show_run_result(run.result, finished_status(run, "selftest"));
}

void install_window_actions() {
  // The worker's stop signal, a screenshot's end or a lost display may end the process in the
  // middle of a recording: the command's tree goes first, then the echo gets its moment.
  before_process_end.store([] {
    stop_command_tree(shell_command_grace_seconds);
    drain_console_echo();
  });
  const auto record = [] {
    record_from_fields();
    redraw_window();
  };
  record_button->on_click = record;
  pid_entry->on_activate = record;
  command_entry->on_activate = record;
  selftest_button->on_click = [] {
    run_selftest_action();
    redraw_window();
  };
  example_button->on_click = [] {
    show_example_data("mock data");
    redraw_window();
  };
}
