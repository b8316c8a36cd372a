#pragma once
// The linear blend value tweens use; colours specialise it in color.h.

namespace zbk::rt {

template <class T>
struct Lerp {
  static T at(const T& a, const T& b, double t) { return a + (b - a) * t; }
  static T add(const T& a, const T& b) { return a + b; }
};

}  // namespace zbk::rt
