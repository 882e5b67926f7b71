/*
 * Writes one LiveFigures as exposition text, each family's header directly followed by its single
 * sample. The two floating-point figures pass through finite_or_zero before they are formatted,
 * and the integer ones go out as counts. The info series comes last, and only with a command.
 */
#include "saved/live_prom.h"

#include "saved/prom_text.h"
#include "saved/saved_figures.h"

namespace {

constexpr PromFamily cpu_usage = {
    "sparkrec_cpu_usage_ratio", "gauge",
    "CPU used over the latest sample, in processors (the CPU percent over 100: 2 is two "
    "processors busy)."};
constexpr PromFamily resident = {
    "sparkrec_resident_bytes", "gauge",
    "Resident memory at the latest sample: the process's, or the sum over the command's tree."};

}  // namespace

void write_live_prom(const LiveFigures& figures, const std::optional<std::string>& command,
                     FILE* out) {
  write_prom_family(cpu_usage, out);
  write_prom_sample(cpu_usage.name, finite_or_zero(figures.cpu_percent) / 100.0, out);
  write_prom_family(resident, out);
  // Widened before multiplying, so the product is a long long even where long has 32 bits: 3500 kB
  // becomes 3584000.
  write_prom_count(resident.name, static_cast<long long>(figures.rss_kb) * 1024, out);
  write_prom_family(prom_cpu_seconds, out);
  write_prom_sample(prom_cpu_seconds.name, finite_or_zero(figures.cpu_seconds), out);
  write_prom_family(prom_samples, out);
  write_prom_count(prom_samples.name, figures.samples, out);
  write_prom_family(prom_running, out);
  write_prom_count(prom_running.name, 1, out);
  if (command) {
    write_prom_family(prom_recording_info, out);
    write_prom_count(prom_series(prom_recording_info.name, prom_label("command", *command)).c_str(),
                     1, out);
  }
}
