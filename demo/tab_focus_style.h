// The page tabs' focus frame. Some styles (Fusion among them) draw no mark
// on a tab that has the keyboard focus, so a keyboard user cannot see that
// the arrow keys now turn the pages. This style draws the frame itself.
#pragma once

#include <QProxyStyle>

namespace demo {

class TabFocusStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
};

}  // namespace demo
