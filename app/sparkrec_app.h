// What this program tells the common options about itself: its name and version, its own option
// names and the columns of its event log.
#pragma once

#include "frame/common_options.h"

extern const AppInfo sparkrec_app;
