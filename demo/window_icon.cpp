#include "demo/window_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace demo {

namespace {

// Drawn on a 64-unit square, as the desktop entry's picture is.
QPixmap drawn(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);
  const QColor paper(0xf4, 0xf4, 0xf0), fold(0xdc, 0xdc, 0xd4), edge(0x5a, 0x5a, 0x5a);
  const QColor lock(0x2a, 0x66, 0xc8), lockEdge(0x1f, 0x4e, 0x9c);

  QPen outline(edge, 2);
  outline.setJoinStyle(Qt::RoundJoin);
  p.setPen(outline);
  QPainterPath sheet;
  sheet.moveTo(14, 4);
  sheet.lineTo(40, 4);
  sheet.lineTo(52, 16);
  sheet.lineTo(52, 60);
  sheet.lineTo(14, 60);
  sheet.closeSubpath();
  p.setBrush(paper);
  p.drawPath(sheet);
  QPainterPath corner;
  corner.moveTo(40, 4);
  corner.lineTo(40, 16);
  corner.lineTo(52, 16);
  p.setBrush(fold);
  p.drawPath(corner);

  // The shackle, then the body with its keyhole.
  p.setPen(QPen(lockEdge, 4));
  p.setBrush(Qt::NoBrush);
  QPainterPath shackle;
  shackle.moveTo(25, 36);
  shackle.lineTo(25, 30);
  shackle.arcTo(25, 22, 16, 16, 180, -180);
  shackle.lineTo(41, 36);
  p.drawPath(shackle);
  p.setPen(QPen(lockEdge, 2));
  p.setBrush(lock);
  p.drawRoundedRect(QRectF(20, 35, 26, 19), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(paper);
  p.drawEllipse(QPointF(33, 43), 3, 3);
  p.drawRect(QRectF(31.5, 44, 3, 6));
  return pixmap;
}

}  // namespace

QIcon window_icon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(drawn(size));
  return icon;
}

}  // namespace demo
