// Prints the render mode as a number, as a fresh process first sees it: with no arguments straight
// from render_mode(), otherwise after the arguments went through the common options.
#include <cstdio>

#include "frame/common_options.h"
#include "frame/look_settings.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    AppInfo app{"probe", "0", "", {}, {}};
    CommonOptions options;
    int result = parse_common_options(argc, argv, app, options);
    if (result != 0) return 10 + result;
  }
  std::printf("%d\n", static_cast<int>(render_mode()));
  return 0;
}
