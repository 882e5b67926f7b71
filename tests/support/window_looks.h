// The looks the end-to-end tests run the program's window in, and the names their cases get.
// Written down here, not taken from the program's theme table, so that the tests check the table
// too.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

// A theme, the colour its labels' text is drawn in, and the colour of the text in its fields
// and report view where that differs: a palette whose text falls short of 4.5:1 on the fields'
// face gets a readable one derived from it (0: the same as the labels').
struct Look {
  const char* theme;  // empty: none
  uint32_t text;
  uint32_t field_text = 0;
  uint32_t in_fields() const { return field_text != 0 ? field_text : text; }
};
constexpr Look plain{"", 0x141414};
constexpr Look nord_look{"nord", 0xECEFF4};
constexpr Look dracula_look{"dracula", 0xF8F8F2};
// Solarized's text on its fields' face: 4.39:1 light, 4.86:1 dark but 3.97:1 at the gradient's top;
// derived, it aims at 4.9:1.
constexpr Look solarized_light{"solarized-light", 0x586E75, 0x4B5E63};
constexpr Look solarized_dark{"solarized-dark", 0x93A1A1, 0xA8B3B3};
inline void PrintTo(const Look& look, std::ostream* out) {
  *out << (*look.theme ? look.theme : "no theme");
}

// The looks a window suite runs in: none, a dark theme and a light one.
constexpr Look window_looks[] = {plain, nord_look, solarized_light};

// A test name for a theme: its name, or "none", with '-' made '_'.
inline std::string look_name(const char* theme) {
  std::string name = *theme ? theme : "none";
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}
inline std::string look_name(const Look& look) { return look_name(look.theme); }

// Names the cases of a suite instantiated over looks, given as Looks or as themes' names:
// INSTANTIATE_TEST_SUITE_P(Themes, Suite, testing::ValuesIn(window_looks), LookName()).
struct LookName {
  template <typename Param>
  std::string operator()(const testing::TestParamInfo<Param>& info) const {
    return look_name(info.param);
  }
};
