// `--save FILE.prom` read by Debian's node_exporter, its textfile collector on a directory of
// the test's, on a loopback port the test picks: the recordings' figures show among the
// exporter's own, two files' apart by their names, and the collector reports no error.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/external_tools.h"
#include "tests/support/loopback_server.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

namespace {

TEST(TextfileCollector, ReadsTheSavedRecording) {
  if (find_tool("prometheus-node-exporter").empty())
    GTEST_SKIP() << "prometheus-node-exporter is not installed";
  TempDir dir;
  const ProgramRun run = run_program(
      SPARKREC_BINARY, {"--until-exit", "--cmd", "sleep 0.2; exit 5 # \"a\" \\ \n:", "--interval",
                        "0.05", "--save", dir.file("build.prom")});
  ASSERT_EQ(run.exit_code, 5) << run.err;
  const std::string saved = read_whole_file(dir.file("build.prom"));
  const std::string samples = line_starting(saved, "sparkrec_samples_total{recording=\"build\"} ");
  ASSERT_FALSE(samples.empty()) << saved;
  // A second recording on the same machine, in a file of its own.
  ASSERT_EQ(run_program(SPARKREC_BINARY,
                        {"--cmd", "true", "--samples", "1", "--save", dir.file("test.prom")})
                .exit_code,
            0);

  LoopbackServer exporter;
  ASSERT_TRUE(exporter.start({"prometheus-node-exporter", "--collector.disable-defaults",
                              "--collector.textfile", "--collector.textfile.directory=" + dir.path,
                              "--web.listen-address=127.0.0.1:{PORT}", "--log.level=warn"},
                             "/metrics"))
      << exporter.failure;
  std::string metrics;
  ASSERT_EQ(http_get(exporter.url("/metrics"), metrics), 200);
  EXPECT_EQ(line_starting(metrics, "node_textfile_scrape_error"), "node_textfile_scrape_error 0")
      << metrics;
  EXPECT_EQ(line_starting(metrics, "sparkrec_samples_total{recording=\"build\"} "), samples);
  EXPECT_EQ(line_starting(metrics, "sparkrec_samples_total{recording=\"test\"} "),
            "sparkrec_samples_total{recording=\"test\"} 1");
  EXPECT_EQ(line_starting(metrics, "sparkrec_command_exit_status{recording=\"build\"} "),
            "sparkrec_command_exit_status{recording=\"build\"} 5");
  EXPECT_EQ(line_starting(metrics, "sparkrec_recording_info{command=\"sleep"),
            "sparkrec_recording_info{command=\"sleep 0.2; exit 5 # \\\"a\\\" \\\\ \\n:\","
            "recording=\"build\"} 1");
  EXPECT_NE(line_starting(
                metrics, "sparkrec_process_cpu_seconds_total{name=\"sleep\",recording=\"build\"} "),
            "");
}

}  // namespace
