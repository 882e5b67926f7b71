#include "app/output_panel.h"

#include <string>

#include "app/console_echo.h"
#include "app/window_handles.h"
#include "widgets/label.h"
#include "widgets/text_view.h"

void set_panel_line(Label* label, std::string text) {
  // Recorder text is shown as it is: an '&' typed into a field and quoted back in a diagnostic
  // must not vanish as a mnemonic marker.
  label->mnemonic = false;
  label->text = std::move(text);
  label->sel_start = label->sel_end = -1;
}

void show_panel_texts(const PanelTexts& texts) {
  report_view->text = fit_to_max_length(texts.report, report_view->max_length);
  keep_last_lines(report_view->text, report_view_bytes);
  report_view->show_last_lines();
  set_panel_line(status_label, texts.status);
  set_panel_line(summary_label, texts.summary);
}

void show_run_result(const RunResult& result, std::string_view status) {
  echo_on_console(result);
  show_panel_texts(run_result_panel_texts(result, status, report_view->max_length));
}

void show_summary_line(const RunResult& result) {
  set_panel_line(summary_label, report_summary_line(result));
}
