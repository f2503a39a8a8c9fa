// Small math shared by every layer: the engine's one pi and degree
// conversions. Angles are degrees everywhere outside these helpers.
#pragma once

namespace vmath {

constexpr double PI = 3.14159265359;
constexpr double DEGREES_PER_RADIAN = 180.0 / PI;

constexpr double Radians(double degrees) { return degrees * PI / 180.0; }
constexpr double Degrees(double radians) { return radians * DEGREES_PER_RADIAN; }

}  // namespace vmath
