#include "run/recorder_usage.h"

void append_recorder_usage(std::string& text) {
  text += "sparkrec - record one process's CPU/mem over time and plot it\n";
  text += "Usage: sparkrec --pid PID [--interval SEC] [--samples N]\n";
  text += "       sparkrec --cmd \"COMMAND\" [--interval SEC] [--until-exit]\n";
  text += "  --interval SEC  sample period (default 0.5)\n";
  text += "  --samples N     max samples (default 20)\n";
  text += "  --until-exit    sample until the process or command ends (--samples: at most)\n";
  text += "  --save FILE     save the samples as .csv, .json, .svg or .prom (Prometheus)\n";
  text += "  --push URL      PUT the figures to a Prometheus Pushgateway at the end; with\n";
  text += "                  --until-exit the live ones too, every --push-every SEC (15);\n";
  text += "                  --push-timeout SEC bounds each push (default 5)\n";
  text += "  --by-process    a table of CPU and memory per command name after the report\n";
  text += "  --selftest      sample this process for 3 samples and plot, exit 0\n";
  text += "  --help          show this help\n";
}
