#include "recorder/run_result.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int flush_standard_output() {
  errno = 0;
  if (std::fflush(stdout) != 0) return errno != 0 ? errno : EIO;
  // An earlier write that failed outright left nothing to flush, only the stream's error flag.
  if (std::ferror(stdout)) return EIO;
  return 0;
}

void report_write_error(int error_number) {
  std::fprintf(stderr, "sparkrec: write error: %s\n", std::strerror(error_number));
  std::fflush(stderr);
}

static bool output_pipe_closed = false;

bool standard_output_pipe_closed() { return output_pipe_closed; }

bool RunResult::print() const {
  // Each print answers for its own text; an earlier failure was reported by its own print.
  std::clearerr(stdout);
  int error = 0;
  errno = 0;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    error = errno != 0 ? errno : EIO;
  const int flush_error = flush_standard_output();
  if (error == 0) error = flush_error;
  for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  if (error == EPIPE) {
    output_pipe_closed = true;
  } else if (error != 0) {
    report_write_error(error);
  }
  return error == 0;
}
