// Rounding as the drawing code needs it: to the nearest integer, halves away from zero.
#pragma once

#include <cmath>
#include <cstdint>

inline int32_t round_half_away(double value) { return static_cast<int32_t>(std::lround(value)); }

// Halving that rounds towards minus infinity, also for negative values.
inline int32_t floor_half(int32_t value) { return value >= 0 ? value / 2 : -((1 - value) / 2); }
