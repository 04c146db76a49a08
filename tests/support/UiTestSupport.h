#pragma once
// Shared pieces of the toolkit's tests: a fixture with a fresh data folder
// and the toolkit's process-wide state reset, screenshots, and a way to act
// on a modal window once it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace varnel::test {

void ResetUiState();

class UiTest : public DataDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The same with an open, migrated database, for controls and dialogs that
// read settings or format money.
class UiDatabaseTest : public DatabaseTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Saves the widget's picture as <build>/screenshots/<name>.png; a picture
// that is empty or not written fails the test.
void SaveScreenshot(QWidget* widget, const std::string& name);
void SaveImage(const QImage& image, const std::string& name);
// Writes <build>/screenshots/<name>.png whole (a file of its own, renamed
// over the old one); false when it could not.
bool WriteScreenshot(const QImage& image, const std::string& name);
// The picture of every visible top-level window, in stacking order (a window
// above the one it belongs to, modal windows above the rest, otherwise in
// the order they were made) with its opacity, cut to the rectangle (screen
// coordinates). It shows what a compositing window system shows; only a
// capture of a real screen shows what an X display without one shows.
QImage SaveDesktopScreenshot(const QRect& area, const std::string& name);
std::vector<QWidget*> WindowsInStackingOrder();

// Every visible text under root (labels, text boxes, buttons' captions)
// that holds a Hangul syllable, as "objectName: text": what an English
// screen must not show.
std::vector<std::string> KoreanShownIn(QWidget* root);

// Runs act on the active modal widget of type T as soon as one shows; a
// test whose modal never shows fails here rather than hanging on what it
// meant to answer. A watch for a modal that must not show passes
// mustShow = false. The flag it returns stays true while the watch goes on.
// A try every 5 ms or later: the default gives a loaded machine half a minute.
template <typename T>
std::shared_ptr<bool> WhenModalShows(std::function<void(T*)> act, int triesLeft = 6000, bool mustShow = true,
                                     std::shared_ptr<bool> watching = std::make_shared<bool>(true)) {
  QTimer::singleShot(5, [act, triesLeft, mustShow, watching] {
    T* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (w && w->isVisible()) {
      *watching = false;
      act(w);
    } else if (triesLeft > 0) {
      WhenModalShows<T>(act, triesLeft - 1, mustShow, watching);
    } else {
      *watching = false;
      if (mustShow) ADD_FAILURE() << "no " << T::staticMetaObject.className() << " showed";
    }
  });
  return watching;
}

// One row of a state sheet: a button made on the given parent (already
// styled), and the background of the surface it sits on.
struct TStateSheetRow {
  std::function<QWidget*(QWidget* parent)> Make;
  QColor Surface;
};
// What a state sheet showed, for the test to check: per row the widget's
// size and, per state (normal, hover, pressed, disabled), the surface with
// the widget at (Pad, Pad).
struct TStateSheet {
  static constexpr int Pad = 12;
  enum { Normal = 0, Hovered = 1, Pressed = 2, Disabled = 3 };
  std::vector<std::vector<QImage>> Cells;
  std::vector<QSize> Sizes;
  std::vector<QColor> Surfaces;

  size_t RowCount() const { return Cells.size(); }
  // The colour at (x, y) of the widget, without alpha.
  QRgb Pixel(size_t row, int state, int x, int y) const;
  // Some pixel of the widget is not the surface: it painted itself.
  bool Painted(size_t row, int state) const;
  // The widget looks the same in the two cells (rows and states).
  bool SameLook(size_t rowA, int stateA, size_t rowB, int stateB) const;
};
// Renders each row in its normal, hover, pressed and disabled states side
// by side and saves the sheet as a screenshot; what it showed.
TStateSheet SaveStateSheet(const std::vector<TStateSheetRow>& rows, const std::string& name);

// Pointer events as a cashier's finger makes them.
void Press(QWidget* w, QPoint at = QPoint(-1, -1));
void Release(QWidget* w, QPoint at = QPoint(-1, -1));
void Tap(QWidget* w);
void Hover(QWidget* w, bool inside);
// The same made by a finger on a touch screen: touch events that the
// toolkit turns into mouse events, as on a real terminal.
void TouchPress(QWidget* w);
void TouchRelease(QWidget* w);
void TouchTap(QWidget* w);
// Replaces the edit's text as typed keys (Hangul as an input method sends it).
void TypeInto(QLineEdit* edit, const std::string& text);
// Lets posted events (such as a button's deferred click) run.
void Pump();
// Serves the screen until done() holds (true) or the time is up (false):
// a wait for a condition, never a measure of time.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 15000);

}  // namespace varnel::test
