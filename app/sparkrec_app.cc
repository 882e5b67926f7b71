#include "app/sparkrec_app.h"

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
    // The two-token form is handed on to the recorder (run/interval_forwarding.h).
    "with --pid or --cmd: seconds between samples (default 0.5);\n"
    "                         beside --logging or another window option, and in the window:\n"
    "                         the log's interval (default 5); must be > 0",
};
