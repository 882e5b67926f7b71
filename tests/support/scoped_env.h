// An environment variable set or removed for one scope, then put back as it was, so that no test
// leaves its settings to the tests that run after it in the same process. Several variables are
// several of these.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

struct ScopedEnv {
  std::string name;
  std::optional<std::string> saved;

  // A null value removes the variable.
  ScopedEnv(const char* variable, const char* value) : name(variable) {
    if (const char* old = std::getenv(variable)) saved = old;
    set(value);
  }
  ~ScopedEnv() { restore(); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const char* value) {
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }
  // Puts the variable back before the scope ends, for a variable the C library reads again only
  // when told (TZ, by tzset). The end of the scope puts back the same value again.
  void restore() { set(saved ? saved->c_str() : nullptr); }
};
