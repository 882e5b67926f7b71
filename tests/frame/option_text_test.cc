/*
 * Checks through one table that quotable returns values of up to 40 bytes unchanged and cuts
 * longer ones to at most 40 bytes plus "...", without splitting a two-byte character.
 */
#include "frame/option_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(Quotable, ShortValuesWholeLongOnesCutToAPrefixOfWholeCharacters) {
  const std::string forty(40, 'a');
  // After 39 letters its second byte would be the 41st, so the whole character is dropped; after
  // 38 it ends exactly at byte 40 and stays.
  const std::string e_acute = "\xC3\xA9";  // two bytes
  struct Case {
    const char* name;
    std::string value;
    std::string quoted;
  } cases[] = {
      {"empty", "", ""},
      {"short", "0.2abc", "0.2abc"},
      {"exactly the most", forty, forty},
      {"one byte more", forty + "b", forty + "..."},
      {"thousands of bytes", std::string(5000, 'x'), std::string(40, 'x') + "..."},
      {"a character across the cut", std::string(39, 'a') + e_acute + "zzz",
       std::string(39, 'a') + "..."},
      {"a character ending at the cut", std::string(38, 'a') + e_acute + "zzz",
       std::string(38, 'a') + e_acute + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(quotable(c.value), c.quoted) << c.name;
}
