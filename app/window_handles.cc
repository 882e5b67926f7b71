/*
 * Defines the widget handles as null pointers, so that code can test for a widget that does not
 * exist yet; create_window_widgets later points them at real ones, except focused_entry, which
 * follows the focus.
 */
#include "app/window_handles.h"

Label* pid_label = nullptr;
Label* command_label = nullptr;
Label* interval_label = nullptr;
Label* samples_label = nullptr;
Label* hint_label = nullptr;
Label* status_label = nullptr;
Label* summary_label = nullptr;

Entry* pid_entry = nullptr;
Entry* command_entry = nullptr;
Entry* interval_entry = nullptr;
Entry* samples_entry = nullptr;

Button* record_button = nullptr;
Button* selftest_button = nullptr;
Button* example_button = nullptr;

Chart* report_chart = nullptr;
TextView* report_view = nullptr;

Entry* focused_entry = nullptr;
