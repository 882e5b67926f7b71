#include "app/sparkrec_app.h"

const AppInfo sparkrec_app = {
    "sparkrec",
    "1.0.0",
    "app options: --by-process --cmd --logic --pid --push --push-every --push-timeout --samples "
    "--save --selftest --until-exit "
    "(common options come first; --logic ... is verbatim)",
    {"--by-process", "--by-process=", "--cmd", "--cmd=", "--logic", "--logic=", "--pid",
     "--pid=", "--push", "--push=", "--push-every", "--push-every=", "--push-timeout",
     "--push-timeout=", "--samples", "--samples=", "--save", "--save=", "--selftest", "--selftest=",
     "--until-exit", "--until-exit="},
    {"process_count", "procs_running"},
};
