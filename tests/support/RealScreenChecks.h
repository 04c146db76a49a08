#pragma once
// What every dialog's real-screen test checks in its capture: where the
// card is, that no desktop and no black shows where the card, its rounded
// corners or its shadow should be, a colour at a point and that a label's
// text was drawn.
#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QTextEdit>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/AppBaseButton.h"
#include "ui/ControlCompat.h"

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

// The columns of ink in the area (a text's left and right ends); -1 without ink.
inline std::pair<int, int> InkColumns(const QImage& shot, const QRect& area, const QColor& background) {
  int first = -1, last = -1;
  const QRect inside = area.intersected(shot.rect());
  for (int x = inside.left(); x <= inside.right(); ++x)
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      const QColor c = shot.pixelColor(x, y);
      if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
              std::abs(c.blue() - background.blue()) >
          120) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  return {first, last};
}

// A text that keeps its start in its area (an amount made to fit it): ink,
// none of it on the area's first column, where a text cut at its start
// runs into the edge.
inline void ExpectInkStartsInside(const QImage& shot, const QRect& area, const char* what) {
  const QColor background = shot.pixelColor(area.left(), area.top());
  const int first = InkColumns(shot, area, background).first;
  ASSERT_GE(first, 0) << what << ": nothing drawn";
  EXPECT_GT(first, area.left()) << what << ": cut at its start";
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
// corners hold no black, and no black band runs beside its edges where
// its shadow falls (what is drawn beneath may hold a black glyph or two).
inline void ExpectSoundCard(const QImage& shot, const QRect& card) {
  EXPECT_TRUE(shot.rect().contains(card)) << "the card is off the screen";
  EXPECT_EQ(CountNear(shot, card, kDesktopColor), 0) << "desktop shows inside the card";
  auto black = [&](int x, int y) { return shot.rect().contains(x, y) && Brightness(shot.pixelColor(x, y)) < 25; };
  std::string where;
  auto note = [&](int x, int y) { where += " " + std::to_string(x) + "," + std::to_string(y); };
  const int corner = 8;
  for (const QPoint c : {card.topLeft(), QPoint(card.right() - corner + 1, card.top()),
                         QPoint(card.left(), card.bottom() - corner + 1), card.bottomRight() - QPoint(corner - 1, corner - 1)})
    for (int y = c.y(); y < c.y() + corner; ++y)
      for (int x = c.x(); x < c.x() + corner; ++x)
        if (black(x, y)) note(x, y);
  const int band = 12;
  for (int d = 1; d <= 4; ++d) {
    int runTop = 0, runBottom = 0, runLeft = 0, runRight = 0;
    for (int x = card.left(); x <= card.right(); ++x) {
      runTop = black(x, card.top() - d) ? runTop + 1 : 0;
      runBottom = black(x, card.bottom() + d) ? runBottom + 1 : 0;
      if (runTop == band) note(x, card.top() - d);
      if (runBottom == band) note(x, card.bottom() + d);
    }
    for (int y = card.top(); y <= card.bottom(); ++y) {
      runLeft = black(card.left() - d, y) ? runLeft + 1 : 0;
      runRight = black(card.right() + d, y) ? runRight + 1 : 0;
      if (runLeft == band) note(card.left() - d, y);
      if (runRight == band) note(card.right() + d, y);
    }
  }
  EXPECT_TRUE(where.empty()) << "black in the card's corners or beside its edges, at" << where.substr(0, 120);
}

// What a test reads of a dialog while it shows: the capture, the window
// that frames it, and the places that must show a colour or a text.
struct TDialogCapture {
  QImage Shot;
  QRect Frame;
  struct TFill {
    QPoint At;
    QColor Color;
    std::string What;
  };
  std::vector<TFill> Fills;
  struct TText {
    QRect Area;
    std::string What;
  };
  std::vector<TText> Texts;
  void Fill(QWidget* w, QPoint at, const QColor& color, const std::string& what) {
    Fills.push_back({w->mapToGlobal(at), color, what});
  }
  // A tile button's fill, read beside its caption.
  void ButtonFill(QWidget* button, TColor color, const std::string& what) {
    Fill(button, QPoint(6, button->height() / 2), ToQColor(color), what);
  }
  void Text(QWidget* w, const std::string& what) { Texts.push_back({OnScreen(w), what}); }
};

// When the dialog T shows modally, by itself or in the popup host: Look
// notes what to check, the screen is captured into
// <build>/screenshots/<name>.png, then Close ends the dialog.
template <typename T>
void WhenDialogCaptured(const std::string& name, TDialogCapture& out, std::function<void(T*, TDialogCapture&)> look,
                        std::function<void(T*)> close, int triesLeft = 400) {
  QTimer::singleShot(5, [=, &out] {
    QWidget* modal = QApplication::activeModalWidget();
    T* d = modal ? qobject_cast<T*>(modal) : nullptr;
    if (!d && modal) d = modal->findChild<T*>();
    if (!d || !d->isVisible()) {
      if (triesLeft > 0) WhenDialogCaptured<T>(name, out, look, close, triesLeft - 1);
      return;
    }
    WaitUntilShown(modal);
    // The pointer starts mid-screen: moved off, no button shows its hover.
    QCursor::setPos(0, 0);
    SettleScreen();
    out.Frame = OnScreen(modal);
    look(d, out);
    SettleScreen();
    out.Shot = SaveScreenCapture(name);
    close(d);
  });
}

// The frame is sound on the screen and every noted colour and text shows.
// Every text a widget and its children show (labels, buttons' captions,
// text boxes), joined by line feeds, to check what a capture should hold.
inline std::string ShownTexts(QWidget* root) {
  std::string out;
  auto add = [&](const QString& t) {
    if (!t.isEmpty()) out += t.toStdString() + "\n";
  };
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* w : all) {
    if (!w->isVisible()) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) add(l->text());
    else if (auto* e = qobject_cast<QTextEdit*>(w)) add(e->toPlainText());
    else if (auto* b = qobject_cast<TAppBaseButton*>(w)) add(b->Caption());
  }
  return out;
}

inline void ExpectCapture(const TDialogCapture& c) {
  ASSERT_FALSE(c.Shot.isNull()) << "the dialog never showed";
  ExpectSoundCard(c.Shot, c.Frame);
  for (const auto& f : c.Fills) ExpectColorAt(c.Shot, f.At, f.Color, 6, f.What.c_str());
  for (const auto& t : c.Texts) ExpectInk(c.Shot, t.Area, t.What.c_str());
}

}  // namespace varnel::test
