#include "run/pushgateway.h"

#include <curl/curl.h>

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "frame/format_message.h"
#include "frame/option_text.h"

namespace {

// curl_global_init is not thread-safe: once, before the first handle, for the whole process.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The most of the gateway's answer a failure quotes.
constexpr size_t answer_bytes = 200;

size_t keep_answer(char* data, size_t size, size_t count, void* user) {
  std::string& answer = *static_cast<std::string*>(user);
  const size_t bytes = size * count;
  if (answer.size() < answer_bytes)
    answer.append(data, std::min(bytes, answer_bytes - answer.size()));
  return bytes;
}

int watch_abandon(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abandon = static_cast<const std::atomic<bool>*>(user);
  return abandon != nullptr && abandon->load() ? 1 : 0;
}

// The first line of the answer, its control characters as blanks, so that the message stays one
// line whatever the server sent.
std::string first_line(std::string answer) {
  answer = answer.substr(0, answer.find('\n'));
  for (char& c : answer)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  return answer;
}

long milliseconds(double seconds) {
  const double ms = std::ceil(seconds * 1000.0);
  return ms >= 86400e3 ? 86400000L : std::max(1L, static_cast<long>(ms));
}

bool starts_with_scheme(const std::string& url, const char* scheme) {
  return strncasecmp(url.c_str(), scheme, std::strlen(scheme)) == 0;
}

// The URL as a message names it: without a user name and password, which a terminal or a CI log
// must not show; what is no URL, cut to what a message quotes.
std::string shown_url(const std::string& url) {
  std::string shown = quotable(url);
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return shown;
  char* text = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_set(parsed, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
      curl_url_set(parsed, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK)
    shown = text;
  curl_free(text);
  curl_url_cleanup(parsed);
  return shown;
}

// The host of "scheme://[user@]host[:port]/...", as written; libcurl would take the path of
// "http:///metrics" for a host.
std::string written_host(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return "";
  std::string authority = url.substr(start + 3, url.find_first_of("/?#", start + 3) - start - 3);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos)
    authority.erase(colon);
  return authority;
}

}  // namespace

bool check_push_url(const std::string& url, std::string& reason) {
  if (!starts_with_scheme(url, "http://") && !starts_with_scheme(url, "https://")) {
    reason = "not an http or https URL";
    return false;
  }
  if (written_host(url).empty()) {
    reason = "no host in the URL";
    return false;
  }
  init_curl_once();
  CURLU* parsed = curl_url();
  if (parsed == nullptr) {
    reason = "out of memory";
    return false;
  }
  const CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
  curl_url_cleanup(parsed);
  if (code == CURLUE_OK) return true;
  reason = format_message("not a URL (%s)", curl_url_strerror(code));
  return false;
}

bool push_metrics(const std::string& url, const std::string& body, double timeout_seconds,
                  const std::atomic<bool>* abandon, bool& abandoned, std::string& reason) {
  abandoned = false;
  init_curl_once();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    reason = "cannot start libcurl";
    return false;
  }
  std::string answer;
  char error[CURL_ERROR_SIZE] = "";
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/plain; version=0.0.4");
  // No "Expect: 100-continue" and its wait for a server or proxy that does not answer it.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Another thread may be sampling: no signals (libcurl's alarm for name look-ups).
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(timeout_seconds));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(timeout_seconds));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_answer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watch_abandon);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abandon);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "sparkrec/1.0.0");

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    abandoned = true;
    reason = "abandoned";
    return false;
  }
  if (code != CURLE_OK) {
    reason = error[0] != '\0' ? error : curl_easy_strerror(code);
    return false;
  }
  if (status < 200 || status > 299) {
    const std::string said = first_line(answer);
    reason = said.empty() ? format_message("the gateway answered %ld", status)
                          : format_message("the gateway answered %ld: %s", status, said.c_str());
    return false;
  }
  return true;
}

std::string push_failure_line(const std::string& url, const std::string& reason) {
  return format_message("sparkrec: cannot push to %s: %s", shown_url(url).c_str(), reason.c_str());
}
