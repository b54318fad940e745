// Colours that stay readable: the window's named colours (the indicator's
// red and green, the banner's blue, the grounds of marked bytes) are kept
// where they stand out enough from what they are drawn on, and otherwise
// darkened or lightened along their own hue until they do.
#pragma once

#include <QColor>

namespace demo {

// The contrast the window's text keeps with its ground: the 4.5:1 that
// ordinary text needs to be read by people with low vision.
inline constexpr double kReadableContrast = 4.5;

// The relative luminance of a colour (0 black .. 1 white), from its sRGB
// channels.
double luminance(const QColor& c);
// The contrast ratio of two colours, 1 (equal) to 21 (black on white).
double contrast_ratio(const QColor& a, const QColor& b);

// `wanted` itself when it reaches kReadableContrast on `ground`; otherwise
// the nearest colour of the same hue toward black (on a light ground) or
// toward white (on a dark one) that does.
QColor readable_on(const QColor& wanted, const QColor& ground);

}  // namespace demo
