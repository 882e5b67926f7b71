/*
 * Checks that locale_uses_utf8() answers from LC_ALL, LC_CTYPE and LANG as they stand at each
 * call, and that asking leaves the process's own locale as it was.
 */
#include "recorder/utf8_locale.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdio>
#include <string>

#include "tests/support/scoped_env.h"

// Sets the locale variables for one case and puts the old values back.
struct LocaleVariables {
  ScopedEnv lc_all, lc_ctype, lang;
  LocaleVariables(const char* lc_all_value, const char* lc_ctype_value, const char* lang_value)
      : lc_all("LC_ALL", lc_all_value),
        lc_ctype("LC_CTYPE", lc_ctype_value),
        lang("LANG", lang_value) {}
};

TEST(Utf8Locale, FollowsTheUsersCharacterSet) {
  // The first variable given decides, in the order of the fields: LC_CTYPE C.UTF-8 over LANG C
  // gives true.
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", nullptr, nullptr, true},
      {"C.utf8", nullptr, nullptr, true},
      {"C", nullptr, nullptr, false},
      {"POSIX", nullptr, nullptr, false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, "C.UTF-8", "C", true},
      {nullptr, nullptr, "C.UTF-8", true},
      {"C", "C.UTF-8", nullptr, false},               // LC_ALL wins
      {"xx_NOWHERE.UTF-8", nullptr, nullptr, false},  // not installed
  };
  for (const Case& c : cases) {
    // Named, so that the variables stay set until the expectation below has run.
    LocaleVariables variables(c.lc_all, c.lc_ctype, c.lang);
    EXPECT_EQ(locale_uses_utf8(), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST(Utf8Locale, LeavesTheProcessLocaleAlone) {
  LocaleVariables variables("C.UTF-8", nullptr, nullptr);
  // Copied, because a later setlocale call may overwrite the string it returned.
  const std::string before = setlocale(LC_ALL, nullptr);
  EXPECT_TRUE(locale_uses_utf8());
  EXPECT_EQ(setlocale(LC_ALL, nullptr), before);
  // Holds as long as nothing earlier in the process has called setlocale: a C program starts in
  // the "C" locale.
  EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
  char number[16];
  // printf takes its decimal point from LC_NUMERIC; a locale with a comma would give 1,5.
  std::snprintf(number, sizeof number, "%.1f", 1.5);
  EXPECT_STREQ(number, "1.5");
}
