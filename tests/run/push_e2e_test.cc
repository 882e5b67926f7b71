// `--push URL` through the built program against Debian's own Pushgateway and Prometheus,
// started here on loopback ports the test picks: the live figures show in the gateway while
// an --until-exit recording runs, the figures at its end equal the saved JSON's, and Prometheus
// scraping the gateway holds the same CPU seconds. A gateway that cannot be reached, that
// refuses the push, answers 500 or never answers costs one line and exit code 1, never the
// report, the summary or the saved file, and the time it takes stays within the bound; a URL
// that cannot be pushed to is refused before anything starts.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/external_tools.h"
#include "tests/support/loopback_server.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"

namespace {

// A proxy from the test's environment must not stand between sparkrec and the loopback.
const std::vector<std::string> proxy_variables = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                                  "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};

#define NEED_TOOL(name, package)                                         \
  do {                                                                   \
    if (find_tool(name).empty())                                         \
      GTEST_SKIP() << name << " is not installed (Debian: " package ")"; \
  } while (0)

bool start_gateway(LoopbackServer& gateway, const TempDir& dir) {
  return gateway.start({"prometheus-pushgateway", "--web.listen-address=127.0.0.1:{PORT}",
                        "--persistence.file=" + dir.file("gateway.data"), "--log.level=warn"});
}

// One figure of a metric family, by its name and its labels but the grouping key's, the label
// values in hex ("name=7368" for sh): what the gateway holds and what the JSON says alike.
using Figures = std::map<std::string, double>;

Figures figures_printed(const std::string& printed) {
  Figures figures;
  for (const std::string& line : lines_of(printed)) {
    const size_t blank = line.rfind(' ');
    if (blank != std::string::npos)
      figures[line.substr(0, blank)] = std::strtod(line.c_str() + blank + 1, nullptr);
  }
  return figures;
}

// The gateway's group job=build, instance=r7 from its JSON API.
const char gateway_script[] = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    groups = json.load(f)['data']
for group in groups:
    if group['labels'] != {'job': 'build', 'instance': 'r7'}:
        continue
    for family, body in group.items():
        if not family.startswith('sparkrec_'):
            continue
        for metric in body['metrics']:
            labels = ','.join(k + '=' + v.encode('utf-8').hex()
                              for k, v in sorted(metric['labels'].items())
                              if k not in ('job', 'instance'))
            print(family + '{' + labels + '}', metric['value'])
)";

// The same figures from the saved JSON, where it has them.
const char json_script[] = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    d = json.load(f)
print('sparkrec_samples_total{}', d['sample_count'])
print('sparkrec_peak_resident_bytes{}', d['max_rss_kb'] * 1024)
print('sparkrec_command_exit_status{}', d['command_end']['exit_status'])
print('sparkrec_recording_info{command=' + d['command'].encode('utf-8').hex() + '}', 1)
for p in d['processes']:
    name = p['name'].encode('utf-8').hex()
    print('sparkrec_process_cpu_seconds_total{name=' + name + '}', p['cpu_seconds'])
    print('sparkrec_process_peak_resident_bytes{name=' + name + '}', p['peak_rss_kb'] * 1024)
print('names_cpu_seconds', sum(p['cpu_seconds'] for p in d['processes']))
print('names', len(d['processes']))
)";

Figures gateway_figures(const LoopbackServer& gateway, const TempDir& dir) {
  std::string body;
  if (http_get(gateway.url("/api/v1/metrics"), body) != 200) return {};
  write_whole_file(dir.file("groups.json"), body);
  return figures_printed(run_python(gateway_script, {dir.file("groups.json")}).out);
}

// The first sample value of an instant query's answer, as Prometheus' HTTP API gives it
// ("value":[TIME,"VALUE"]); empty while it has none.
std::string query_value(const LoopbackServer& prometheus, const std::string& query) {
  std::string body;
  if (http_get(prometheus.url("/api/v1/query?query=" + query), body) != 200) return "";
  const size_t value = body.find("\"value\":[");
  if (value == std::string::npos) return "";
  const size_t open = body.find(",\"", value);
  const size_t close = body.find('"', open + 2);
  if (open == std::string::npos || close == std::string::npos) return "";
  return body.substr(open + 2, close - open - 2);
}

TEST(Push, UntilExitRecordingReachesTheGatewayAndPrometheus) {
  NEED_TOOL("prometheus-pushgateway", "prometheus-pushgateway");
  NEED_TOOL("prometheus", "prometheus");
  NEED_TOOL("python3", "python3");
  TempDir dir;
  LoopbackServer gateway;
  ASSERT_TRUE(start_gateway(gateway, dir)) << gateway.failure;

  // Some work, then a wait for the test's word, then exit 3; a comment holds what a label must
  // escape (quotes, a backslash, a newline, a byte that is no UTF-8).
  const std::string go = dir.file("go");
  const std::string command = "i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done; while [ ! -e '" +
                              go + "' ]; do sleep 0.02; done; exit 3\n# \"quoted\" \\ \xff";
  const std::string url = gateway.url("/metrics/job/build/instance/r7");
  ChildProcess sparkrec;
  ASSERT_TRUE(sparkrec.start(
      {SPARKREC_BINARY, "--until-exit", "--cmd", command, "--interval", "0.05", "--push", url,
       "--push-every", "0.1", "--save", dir.file("run.json"), "--save", dir.file("run.prom")},
      {}, proxy_variables))
      << sparkrec.start_error;
  // The live figures while it runs.
  Figures live;
  EXPECT_TRUE(wait_until(
      [&] {
        live = gateway_figures(gateway, dir);
        return live["sparkrec_running{}"] == 1 && live["sparkrec_samples_total{}"] >= 3;
      },
      60))
      << sparkrec.err;
  EXPECT_EQ(live.count("sparkrec_cpu_usage_ratio{}"), 1u);
  EXPECT_GT(live["sparkrec_resident_bytes{}"], 0);
  write_whole_file(go, "");
  ASSERT_TRUE(sparkrec.wait_exit(60));
  // The command's status: the pushes went through.
  EXPECT_EQ(sparkrec.exit_status, 3) << sparkrec.err;
  EXPECT_EQ(count_lines_starting(sparkrec.err, "sparkrec: cannot push"), 0) << sparkrec.err;

  const Figures pushed = gateway_figures(gateway, dir);
  const Figures saved = figures_printed(run_python(json_script, {dir.file("run.json")}).out);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(pushed.at("sparkrec_running{}"), 0);
  EXPECT_EQ(pushed.count("sparkrec_cpu_usage_ratio{}"), 0u);  // the live figures are replaced
  // What the gateway's /metrics, which Prometheus scrapes, says of the group's families without
  // labels of their own is what its API holds.
  std::string scraped;
  ASSERT_EQ(http_get(gateway.url("/metrics"), scraped), 200);
  int families = 0;
  for (const std::string& line : lines_of(scraped)) {
    const size_t labels = line.find("{instance=\"r7\",job=\"build\"} ");
    if (!line.starts_with("sparkrec_") || labels == std::string::npos) continue;
    const std::string series = line.substr(0, labels) + "{}";
    ASSERT_EQ(pushed.count(series), 1u) << line;
    EXPECT_EQ(std::strtod(line.c_str() + line.rfind(' ') + 1, nullptr), pushed.at(series)) << line;
    ++families;
  }
  EXPECT_EQ(families, 9) << scraped;
  for (const auto& [series, value] : saved) {
    if (series.starts_with("names")) continue;
    SCOPED_TRACE(series);
    ASSERT_EQ(pushed.count(series), 1u);
    // The JSON's CPU seconds have three decimals.
    const double tolerance = series.find("cpu_seconds") != std::string::npos ? 0.0005 : 0;
    EXPECT_NEAR(pushed.at(series), value, tolerance);
  }

  // The saved metrics are what was pushed, but for the file's own label.
  const std::string prom = read_whole_file(dir.file("run.prom"));
  int compared = 0;
  for (const std::string& line : lines_of(prom)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.rfind(' ');
    const double value = std::strtod(line.c_str() + blank + 1, nullptr);
    const std::string series = line.substr(0, blank);
    for (const auto& [pushed_series, pushed_value] : pushed) {
      // Only the label-free families and the names' CPU, whose labels need no decoding here.
      const std::string name = pushed_series.substr(0, pushed_series.find('{'));
      if (pushed_series == name + "{}" && series == name + "{recording=\"run\"}") {
        EXPECT_EQ(value, pushed_value) << series;
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 9) << prom;  // every family without labels of its own

  // Prometheus scraping the gateway: the same CPU seconds, which are the names' summed.
  LoopbackServer prometheus;
  write_whole_file(dir.file("prometheus.yml"),
                   "global:\n  scrape_interval: 1s\nscrape_configs:\n  - job_name: gateway\n"
                   "    honor_labels: true\n    static_configs:\n      - targets: ['127.0.0.1:" +
                       std::to_string(gateway.port) + "']\n");
  ASSERT_TRUE(prometheus.start({"prometheus", "--config.file=" + dir.file("prometheus.yml"),
                                "--storage.tsdb.path=" + dir.file("data"),
                                "--web.listen-address=127.0.0.1:{PORT}", "--log.level=warn"}))
      << prometheus.failure;
  std::string value;
  EXPECT_TRUE(wait_until(
      [&] {
        value = query_value(
            prometheus, "sparkrec_cpu_seconds_total%7Bjob%3D%22build%22%2Cinstance%3D%22r7%22%7D");
        return !value.empty();
      },
      120));
  EXPECT_EQ(std::strtod(value.c_str(), nullptr), pushed.at("sparkrec_cpu_seconds_total{}"));
  EXPECT_NEAR(std::strtod(value.c_str(), nullptr), saved.at("names_cpu_seconds"),
              0.0005 * saved.at("names") + 1e-6);
}

// Answers every request with 500 once it has read it, on a thread of its own.
struct FailingGateway {
  int fd = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread thread;

  bool open() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(fd, 16) != 0)
      return false;
    port = ntohs(address.sin_port);
    thread = std::thread([this] { serve(); });
    return true;
  }
  void serve() {
    while (!stopping) {
      pollfd waiting{fd, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      // The headers, then as many bytes as they announce.
      std::string request;
      char buffer[4096];
      size_t body_at = std::string::npos, wanted = 0;
      while (body_at == std::string::npos || request.size() < body_at + wanted) {
        pollfd readable{connection, POLLIN, 0};
        if (poll(&readable, 1, 5000) <= 0) break;
        const ssize_t got = read(connection, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
        if (body_at == std::string::npos &&
            (body_at = request.find("\r\n\r\n")) != std::string::npos) {
          body_at += 4;
          const size_t length = request.find("Content-Length: ");
          if (length != std::string::npos && length < body_at)
            wanted = std::strtoul(request.c_str() + length + 16, nullptr, 10);
        }
      }
      const std::string answer =
          "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 20\r\nConnection: close\r\n\r\n"
          "storage is full\nmore";
      (void)!write(connection, answer.data(), answer.size());
      close(connection);
    }
  }
  ~FailingGateway() {
    stopping = true;
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
  }
};

const char json_samples_script[] = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    d = json.load(f)
e = d['samples']['elapsed_s']
print('samples', d['sample_count'])
print('widest_gap', max([b - a for a, b in zip(e, e[1:])] or [0]))
)";

TEST(Push, AFailedPushCostsOneLineAndExitOneButNothingElse) {
  NEED_TOOL("prometheus-pushgateway", "prometheus-pushgateway");
  NEED_TOOL("python3", "python3");
  TempDir dir;
  LoopbackServer gateway;
  ASSERT_TRUE(start_gateway(gateway, dir)) << gateway.failure;
  FailingGateway failing;
  ASSERT_TRUE(failing.open());
  SilentListener silent;
  ASSERT_TRUE(silent.open());
  const std::string loopback = "http://127.0.0.1:";
  const struct Case {
    std::string what;
    std::string url;
    std::string reason;  // a regular expression
    std::string command = "sleep 0.3; exit 4";
  } cases[] = {
      {"nothing listens", loopback + std::to_string(free_loopback_port()) + "/metrics/job/x",
       ".*(Couldn't connect|Connection refused).*"},
      {"the gateway refuses the grouping key", gateway.url("/metrics/job/x/1abc/y"),
       "the gateway answered 400: improper label name .*1abc.*"},
      {"the gateway answers 500", loopback + std::to_string(failing.port) + "/metrics/job/x",
       "the gateway answered 500: storage is full"},
      // Long enough for a push that held up the samples to show as a gap between them.
      {"the gateway never answers", loopback + std::to_string(silent.port) + "/metrics/job/x",
       ".*[Tt]imed out.*", "sleep 2.5; exit 4"},
  };
  constexpr double push_timeout = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string saved = dir.file("run.json");
    std::remove(saved.c_str());
    ProgramOptions options;
    options.unset_env = proxy_variables;
    // Live pushes every 0.1 s, each bounded by 2 s, while the samples are 0.1 s apart.
    const ProgramRun run =
        run_program(SPARKREC_BINARY,
                    {"--until-exit", "--cmd", c.command, "--interval", "0.1", "--push", c.url,
                     "--push-every", "0.1", "--push-timeout", "2", "--save", saved},
                    options);
    // A failure of sparkrec's own wins over the command's status.
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(count_lines_starting(run.err, "sparkrec: cannot push to "), 1) << run.err;
    const std::string line = line_starting(run.err, "sparkrec: cannot push to ");
    EXPECT_TRUE(matches(line, "sparkrec: cannot push to " + c.url + ": " + c.reason)) << line;
    EXPECT_EQ(count_lines_starting(run.err, "sparkrec: " + c.command + ": exited 4 after"), 1)
        << run.err;
    EXPECT_NE(run.out.find("cpu%: "), std::string::npos) << run.out;
    const std::string figures = run_python(json_samples_script, {saved}).out;
    ASSERT_NE(figures.find("samples "), std::string::npos) << "no saved recording";
    // The pushes never held up a sample: none came a push's bound late.
    const double widest_gap =
        std::strtod(line_starting(figures, "widest_gap ").c_str() + 11, nullptr);
    EXPECT_LT(widest_gap, push_timeout * 0.75) << figures;
    // The command's time, a live push given up (within a second) and the final push's bound,
    // with room for a loaded machine.
    EXPECT_LT(run.seconds, 2.5 + 1 + push_timeout + 5);
  }
}

TEST(Push, AUrlThatCannotBePushedToIsRefusedBeforeAnythingStarts) {
  TempDir dir;
  const std::string started = dir.file("started");
  const struct Case {
    std::vector<std::string> push;
    std::string line;
  } cases[] = {
      {{"--push", "ftp://gateway/metrics/job/x"},
       "sparkrec: cannot push to ftp://gateway/metrics/job/x: not an http or https URL"},
      {{"--push", "gateway:9091/metrics/job/x"},
       "sparkrec: cannot push to gateway:9091/metrics/job/x: not an http or https URL"},
      {{"--push", "http:///metrics/job/x"},
       "sparkrec: cannot push to http:///metrics/job/x: no host in the URL"},
      {{"--push", "https://user:secret@:9091/"},
       "sparkrec: cannot push to https://user:secret@:9091/: no host in the URL"},
      {{"--push", "http://gate way/"},
       "sparkrec: cannot push to http://gate way/: not a URL (Bad hostname)"},
      {{"--push", "http://127.0.0.1:1/", "--push-every", "0"},
       "sparkrec: invalid --push-every '0' (want seconds > 0)"},
      {{"--push", "http://127.0.0.1:1/", "--push-timeout", "soon"},
       "sparkrec: invalid --push-timeout 'soon' (want seconds > 0)"},
      {{"--push-every", "5"}, "sparkrec: --push-every needs --push URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> args = {"--until-exit", "--cmd", "touch '" + started + "'", "--save",
                                     dir.file("run.json")};
    args.insert(args.end(), c.push.begin(), c.push.end());
    const ProgramRun run = run_program(SPARKREC_BINARY, args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, c.line + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(access(started.c_str(), F_OK), -1) << "the command was started";
    EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{});
  }
}

}  // namespace
