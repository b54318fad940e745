#include "demo/colours.h"

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

double linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor& from, const QColor& to, double t) {
  auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                channel(from.blue(), to.blue()));
}

}  // namespace

double luminance(const QColor& c) {
  return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrast_ratio(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable_on(const QColor& wanted, const QColor& ground) {
  if (contrast_ratio(wanted, ground) >= kReadableContrast) return wanted;
  // Black and white reach at least 4.58:1 on any ground, so one of the two
  // ends always does; the first step of 1/64 that reaches it is taken.
  const QColor end = luminance(ground) > 0.18 ? QColor(0, 0, 0) : QColor(255, 255, 255);
  for (int step = 1; step <= 64; ++step) {
    const QColor c = mix(wanted, end, step / 64.0);
    if (contrast_ratio(c, ground) >= kReadableContrast) return c;
  }
  return end;
}

}  // namespace demo
