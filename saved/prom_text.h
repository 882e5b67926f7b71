// The pieces of Prometheus' text exposition format that the saved .prom file and the pushes to
// a Pushgateway share: a metric family's "# HELP" and "# TYPE" lines, label values escaped as
// the format wants them, and numbers a parser reads back exactly.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// One metric family: its name, "gauge" or "counter", and its help text (this program's own,
// with no backslash or newline, so it goes as it is).
struct PromFamily {
  const char* name;
  const char* type;
  const char* help;
};

// The families that both the finished recording and the live pushes carry: the same help
// everywhere, since a Pushgateway refuses a family whose help differs from what it holds.
constexpr PromFamily prom_cpu_seconds = {
    "sparkrec_cpu_seconds_total", "counter",
    "CPU seconds the process, or the command's whole tree, used while recorded."};
constexpr PromFamily prom_samples = {"sparkrec_samples_total", "counter", "Samples taken."};
constexpr PromFamily prom_running = {"sparkrec_running", "gauge",
                                     "1 while the recording runs, 0 once it has ended."};
constexpr PromFamily prom_recording_info = {"sparkrec_recording_info", "gauge",
                                            "The command recorded (--cmd), as a label; always 1."};

// "# HELP NAME HELP\n# TYPE NAME TYPE\n".
void write_prom_family(const PromFamily& family, FILE* out);

// A label value for any bytes: backslash, double quote and newline escaped (\\, \", \n), and
// each byte that is not part of well-formed UTF-8 turned into U+FFFD, since a parser refuses a
// value that is not UTF-8. Without the quotes.
std::string prom_label_value(std::string_view text);

// `label="VALUE"` with the value escaped as above.
std::string prom_label(const char* label, std::string_view value);

// "NAME{LABELS}", or "NAME" without labels; `labels` are prom_label pieces joined by commas.
std::string prom_series(const char* name, const std::string& labels);

// Two lists of labels as one.
std::string prom_labels(const std::string& first, const std::string& second);

// A figure that may be a fraction: the shortest text that reads back as the same double, 0 for
// what is no number.
std::string prom_number_text(double value);

// "NAME VALUE\n" with prom_number_text.
void write_prom_sample(const char* name, double value, FILE* out);

// "NAME VALUE\n" for a count.
void write_prom_count(const char* name, long long value, FILE* out);

// What `write` writes, as text to send: false (out of memory) leaves `text` empty.
bool prom_text(const std::function<void(FILE*)>& write, std::string& text);
