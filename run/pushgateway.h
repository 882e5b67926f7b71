// `--push URL`: the figures go to a Prometheus Pushgateway as one HTTP PUT of the text
// exposition format to the grouping-key URL the user gives
// (http://gateway:9091/metrics/job/build/instance/runner7), which replaces that group whole.
// libcurl does the HTTP: proxies from the environment, TLS, and the time bounds.
#pragma once

#include <atomic>
#include <string>

// Whether `url` can be pushed to at all, decided before anything starts: an http or https URL
// with a host. False with the reason, for example "not an http or https URL".
bool check_push_url(const std::string& url, std::string& reason);

// PUTs `body` to `url`, connecting within `timeout_seconds` and done within them in all. False
// with the reason: libcurl's (a refused connection, a time-out) or the gateway's answer
// ("the gateway answered 500: ..." with the first line it gave). `abandon`, when given, is
// looked at while the push waits: once it holds true the push gives up within about a second,
// with `abandoned` set.
bool push_metrics(const std::string& url, const std::string& body, double timeout_seconds,
                  const std::atomic<bool>* abandon, bool& abandoned, std::string& reason);

// "sparkrec: cannot push to URL: REASON", the URL without its user name and password.
std::string push_failure_line(const std::string& url, const std::string& reason);
