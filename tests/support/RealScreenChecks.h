#pragma once
// What every dialog's real-screen test checks in its capture: where the
// card is, that no desktop and no black shows where the card, its rounded
// corners or its shadow should be, a colour at a point and that a label's
// text was drawn.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/RealScreen.h"

namespace varnel::test {

// The widget's rectangle in screen coordinates.
inline QRect OnScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The sampled pixels (every Step) of the area that are near the colour.
inline int CountNear(const QImage& shot, const QRect& area, const QColor& color, int step = 8, int tolerance = 3) {
  int n = 0;
  const QRect inside = area.intersected(shot.rect());
  for (int y = inside.top(); y <= inside.bottom(); y += step)
    for (int x = inside.left(); x <= inside.right(); x += step) n += ColorNear(shot.pixelColor(x, y), color, tolerance);
  return n;
}

// Pixels of the area far from its most common colour: the ink of a text.
inline int InkPixels(const QImage& shot, const QRect& area) {
  const QRect inside = area.intersected(shot.rect());
  std::map<QRgb, int> counts;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[shot.pixel(x, y)];
  if (counts.empty()) return 0;
  QRgb background = counts.begin()->first;
  for (const auto& [rgb, n] : counts)
    if (n > counts[background]) background = rgb;
  const QColor back = QColor::fromRgb(background);
  int ink = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      ink += std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) + std::abs(c.blue() - back.blue()) > 120;
    }
  return ink;
}

inline void ExpectInk(const QImage& shot, const QRect& area, const char* what) {
  EXPECT_GT(InkPixels(shot, area), 10) << what << ": no text drawn in " << area.x() << "," << area.y() << " "
                                       << area.width() << "x" << area.height();
}

inline void ExpectColorAt(const QImage& shot, const QPoint& at, const QColor& expected, int tolerance, const char* what) {
  EXPECT_TRUE(ColorNear(shot.pixelColor(at), expected, tolerance))
      << what << " at " << at.x() << "," << at.y() << ": " << ColorText(shot.pixelColor(at)) << ", not "
      << ColorText(expected);
}

// The card is centred over the rectangle, within a pixel.
inline void ExpectCentredOver(const QRect& card, const QRect& over) {
  EXPECT_LE(std::abs(card.center().x() - over.center().x()), 1) << "card x " << card.x() << " over " << over.x();
  EXPECT_LE(std::abs(card.center().y() - over.center().y()), 1) << "card y " << card.y() << " over " << over.y();
}

// The card lies wholly on the screen, no desktop shows through it, its
// corners hold no black, and neither does the ring its shadow falls in.
inline void ExpectSoundCard(const QImage& shot, const QRect& card) {
  EXPECT_TRUE(shot.rect().contains(card)) << "the card is off the screen";
  EXPECT_EQ(CountNear(shot, card, kDesktopColor), 0) << "desktop shows inside the card";
  int black = 0;
  const int reach = 20;
  const QRect ring = card.adjusted(-reach, -reach, reach, reach).intersected(shot.rect());
  for (int y = ring.top(); y <= ring.bottom(); y += 2)
    for (int x = ring.left(); x <= ring.right(); x += 2) {
      const bool nearEdge = !card.adjusted(8, 8, -8, -8).contains(x, y);
      if (nearEdge) black += Brightness(shot.pixelColor(x, y)) < 25;
    }
  EXPECT_EQ(black, 0) << "black pixels in the card's corners, edges or shadow";
}

}  // namespace varnel::test
