#include "demo/tab_focus_style.h"

#include <QPainter>
#include <QStyleOptionTab>

namespace demo {

void TabFocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  if (element != CE_TabBarTab || !(option->state & State_HasFocus)) return;
  // A frame in the palette's highlight colour just inside the tab.
  painter->save();
  painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(option->rect.adjusted(4, 4, -5, -4));
  painter->restore();
}

}  // namespace demo
