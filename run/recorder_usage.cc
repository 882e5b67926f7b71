/*
 * Builds the recorder's help text by appending to the caller's string, so whatever it already
 * holds stays in front; sample defaults are formatted in from the settings' constants.
 */
#include "run/recorder_usage.h"

#include "frame/format_message.h"
#include "run/recording_settings.h"

void append_recorder_usage(std::string& text) {
  text += "sparkrec - record one process's CPU/mem over time and plot it\n";
  text += "Usage: sparkrec --pid PID [--interval SEC] [--samples N]\n";
  text += "       sparkrec --cmd \"COMMAND\" [--interval SEC] [--until-exit]\n";
  // %g drops trailing zeros, and taking the constant keeps the help in step with the period a run
  // really uses.
  text += format_message("  --interval SEC  sample period (default %g)\n", default_sample_interval);
  text += format_message("  --samples N     max samples (default %d)\n", default_sample_count);
  text += "  --until-exit    sample until the process or command ends (--samples: at most)\n";
  text += "  --save FILE     save the samples as .csv, .json, .svg or .prom (Prometheus)\n";
  text += "  --push URL      PUT the figures to a Prometheus Pushgateway at the end; with\n";
  // The 15 here and the 5 below are typed out, not formatted in: a change to push_every or
  // push_timeout in RecordingSettings must be repeated here.
  text += "                  --until-exit the live ones too, every --push-every SEC (15);\n";
  text += "                  --push-timeout SEC bounds each push (default 5)\n";
  text += "  --by-process    a table of CPU and memory per command name after the report\n";
  text += format_message("  --selftest      sample this process for %d samples and plot, exit 0\n",
                         selftest_sample_count);
  text += "  --help          show this help\n";
}
