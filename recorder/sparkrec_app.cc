/*
 * Fixed data that describes the program, with each option listed both bare and with a trailing
 * `=`.
 */
#include "recorder/sparkrec_app.h"

const AppInfo sparkrec_app = {
    "sparkrec",
    "1.0.0",
    "app options: --cmd --logic --pid --samples --selftest "
    "(common options come first; --logic ... is verbatim)",
    {"--cmd", "--cmd=", "--logic", "--logic=", "--pid", "--pid=", "--samples",
     "--samples=", "--selftest", "--selftest="},
    {"process_count", "procs_running"},
};
