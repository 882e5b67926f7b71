#include "app/sparkrec_app.h"

#include <string>

#include "frame/format_message.h"
#include "run/recording_settings.h"

// The two-token form is handed on to the recorder (run/interval_forwarding.h).
static const std::string interval_usage = format_message(
    "with --pid or --cmd: seconds between samples (default %g);\n"
    "                         beside --logging or another window option, and in the window:\n"
    "                         the log's interval (default 5); must be > 0",
    default_sample_interval);

const AppInfo sparkrec_app = {
    "sparkrec",
    "1.0.0",
    "app options: --by-process --cmd --logic --pid --push --push-every --push-timeout --samples "
    "--save --selftest --until-exit "
    "(common options come first; --logic ... is verbatim)\n"
    "recorder options: sparkrec --logic run --help",
    {"--by-process", "--by-process=", "--cmd", "--cmd=", "--logic", "--logic=", "--pid",
     "--pid=", "--push", "--push=", "--push-every", "--push-every=", "--push-timeout",
     "--push-timeout=", "--samples", "--samples=", "--save", "--save=", "--selftest", "--selftest=",
     "--until-exit", "--until-exit="},
    {"process_count", "procs_running"},
    interval_usage.c_str(),
};
