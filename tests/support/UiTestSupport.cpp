/*
 * Drives real widgets in tests and reads back what they painted. The fixtures reset process-wide
 * state on both sides of a test; the pointer and key helpers send events to a widget, and Pump
 * then serves what those events posted. Pictures come from grabbing widgets, not the screen: a
 * desktop picture pastes grabbed windows in a computed order, and a state sheet drives fresh
 * widgets through the event helpers and keeps each picture for pixel checks. The images reach the
 * disk through WriteScreenshot.
 */
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <thread>

#include "i18n/AppLanguage.h"
#include "ui/AppBaseButton.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "core/MessageBoxCompat.h"
#include "ui/QtPlatformSeams.h"

namespace varnel::test {

void ResetUiState() {
  SetAppLang(TAppLang::Korean);
  SetAppMessageBoxHook(nullptr);
  SetMessageDialogs(nullptr);
  SetApplicationMainForm(nullptr);
  SetUiTheme(TAppUiTheme::Classic, false);
  InstallQtPlatformSeams();
}

void UiTest::SetUp() {
  DataDirTest::SetUp();
  ResetUiState();
}

namespace {
void HideTopLevelWindows() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->hide();
  Pump();
}
}  // namespace

void UiTest::TearDown() {
  // Windows go first, while the language, theme and data folder of the test still stand, because
  // hiding them pumps events that may run widget code.
  HideTopLevelWindows();
  ResetUiState();
  DataDirTest::TearDown();
}

void UiDatabaseTest::SetUp() {
  DatabaseTest::SetUp();
  ResetUiState();
}

void UiDatabaseTest::TearDown() {
  HideTopLevelWindows();
  ResetUiState();
  DatabaseTest::TearDown();
}

void SaveScreenshot(QWidget* widget, const std::string& name) {
  ASSERT_NE(widget, nullptr) << "no widget for screenshot " << name;
  SaveImage(widget->grab().toImage(), name);
}

bool WriteScreenshot(const QImage& image, const std::string& name) {
  QDir().mkpath(VARNEL_SCREENSHOT_DIR);
  // Two runs of the suite share the folder: the picture is written to a
  // file of its own and renamed over the old one, so a run never reads, nor
  // truncates, a picture another run is writing.
  QSaveFile file(QString(VARNEL_SCREENSHOT_DIR) + "/" + QString::fromStdString(name) + ".png");
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (!image.save(&file, "PNG") || file.size() == 0) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// A picture that is not on disk is a test that did not do what it says.
void SaveImage(const QImage& image, const std::string& name) {
  EXPECT_FALSE(image.isNull()) << "empty picture for screenshot " << name;
  EXPECT_TRUE(WriteScreenshot(image, name)) << "screenshot not written: " << name;
}

std::vector<QWidget*> WindowsInStackingOrder() {
  std::vector<QWidget*> windows;
  // Native windows are listed in the order they were made.
  for (QWindow* handle : QGuiApplication::topLevelWindows())
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowHandle() == handle && w->isVisible()) windows.push_back(w);
  // How many parents a window has: 0 for a main window, 1 for a dialog made directly on it, so an
  // owned window sorts above its owner.
  auto depth = [](const QWidget* w) {
    int d = 0;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) ++d;
    return d;
  };
  // A window inside a modal one counts as modal too, so a popup of a modal dialog is not sorted
  // below the dialog.
  auto modal = [](const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
      if (p->isWindow() && p->windowModality() != Qt::NonModal) return true;
    return false;
  };
  // The sort must be stable: windows equal in modality and depth keep the order of the native
  // windows.
  std::stable_sort(windows.begin(), windows.end(), [&](const QWidget* a, const QWidget* b) {
    if (modal(a) != modal(b)) return !modal(a);
    return depth(a) < depth(b);
  });
  return windows;
}

QImage SaveDesktopScreenshot(const QRect& area, const std::string& name) {
  QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0x60, 0x70, 0x80));
  QPainter p(&image);
  for (QWidget* w : WindowsInStackingOrder()) {
    p.setOpacity(w->windowOpacity());
    // Screen coordinates become picture coordinates: with an area starting at (100, 50), a window
    // at (110, 70) is drawn at (10, 20). What falls outside the image is clipped.
    p.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
  }
  p.end();
  WriteScreenshot(image, name);
  return image;
}

QRgb TStateSheet::Pixel(size_t row, int state, int x, int y) const {
  // Masked to RGB, so that two pixels differing just in alpha compare equal; a row or state out of
  // range throws from at().
  return Cells.at(row).at(static_cast<size_t>(state)).pixel(Pad + x, Pad + y) & 0xFFFFFF;
}

bool TStateSheet::Painted(size_t row, int state) const {
  const QRgb surface = Surfaces.at(row).rgb() & 0xFFFFFF;
  for (int y = 0; y < Sizes.at(row).height(); ++y)
    for (int x = 0; x < Sizes.at(row).width(); ++x)
      if (Pixel(row, state, x, y) != surface) return true;
  return false;
}

bool TStateSheet::SameLook(size_t rowA, int stateA, size_t rowB, int stateB) const {
  if (Sizes.at(rowA) != Sizes.at(rowB)) return false;
  for (int y = 0; y < Sizes.at(rowA).height(); ++y)
    for (int x = 0; x < Sizes.at(rowA).width(); ++x)
      if (Pixel(rowA, stateA, x, y) != Pixel(rowB, stateB, x, y)) return false;
  return true;
}

TStateSheet SaveStateSheet(const std::vector<TStateSheetRow>& rows, const std::string& name) {
  const int pad = TStateSheet::Pad;
  TStateSheet shown;
  int cellW = 0, cellH = 0;
  for (const auto& row : rows) {
    std::vector<QImage> states;
    QSize size;
    for (int state = 0; state < 4; ++state) {
      // A new surface and widget per state, so that a hover or press cannot carry over into the
      // next picture.
      QWidget surface;
      QPalette pal = surface.palette();
      pal.setColor(QPalette::Window, row.Surface);
      surface.setPalette(pal);
      surface.setAutoFillBackground(true);
      QWidget* w = row.Make(&surface);
      // Room for the margin on both sides: a widget of 80 by 30 gets a surface of 104 by 54, with
      // its corner at (12, 12).
      surface.resize(w->width() + 2 * pad, w->height() + 2 * pad);
      w->move(pad, pad);
      surface.show();
      if (state == 1) Hover(w, true);
      if (state == 2) {
        Hover(w, true);
        Press(w);
      }
      if (state == 3) w->setEnabled(false);
      // Grabbed while the button is still down; the release comes after, or the pressed look would
      // be gone.
      states.push_back(surface.grab().toImage());
      size = w->size();
      if (state == 2) Release(w, QPoint(-100, -100));  // slide off: no click
      Pump();
      cellW = std::max(cellW, surface.width());
      cellH = std::max(cellH, surface.height());
    }
    shown.Cells.push_back(states);
    shown.Sizes.push_back(size);
    shown.Surfaces.push_back(row.Surface);
  }
  QImage sheet(cellW * 4, cellH * static_cast<int>(rows.size()), QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  for (size_t r = 0; r < shown.Cells.size(); ++r)
    for (size_t c = 0; c < shown.Cells[r].size(); ++c)
      p.drawImage(static_cast<int>(c) * cellW, static_cast<int>(r) * cellH, shown.Cells[r][c]);
  p.end();
  SaveImage(sheet, name);
  return shown;
}

namespace {
// (-1, -1) is the default and means the centre; other points pass unchanged, so (-100, -100)
// really lands off the widget.
QPoint Centre(QWidget* w, QPoint at) { return at == QPoint(-1, -1) ? w->rect().center() : at; }
}  // namespace

void Press(QWidget* w, QPoint at) { QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, Centre(w, at)); }

void Release(QWidget* w, QPoint at) { QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, Centre(w, at)); }

void Tap(QWidget* w) {
  Press(w);
  Release(w);
  Pump();
}

void TypeInto(QLineEdit* edit, const std::string& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  for (const QChar ch : ToQ(text)) {
    if (ch.unicode() < 128) {
      QTest::keyClicks(edit, QString(ch));
      continue;
    }
    // Hangul comes from an input method, not from a key of its own.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(edit, &press);
  }
}

void Hover(QWidget* w, bool inside) {
  if (inside) {
    // The three positions are the same centre in the widget's, the window's and the screen's
    // coordinates. The event is sent straight to the widget, so no real pointer has to move.
    QEnterEvent e(QPointF(w->rect().center()), QPointF(w->mapTo(w->window(), w->rect().center())),
                  QPointF(w->mapToGlobal(w->rect().center())));
    QApplication::sendEvent(w, &e);
  } else {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  }
}

namespace {
QPointingDevice* TouchScreen() {
  // Made on the first call and kept, so that a press and its release come from the same device.
  static QPointingDevice* device = QTest::createTouchDevice();
  return device;
}
QPoint InWindow(QWidget* w) { return w->mapTo(w->window(), w->rect().center()); }
}  // namespace

// The event goes to the window with a point in window coordinates, and it is sent when the
// temporary sequence is destroyed at the end of the statement.
void TouchPress(QWidget* w) { QTest::touchEvent(w->window(), TouchScreen()).press(0, InWindow(w), w->window()); }

void TouchRelease(QWidget* w) { QTest::touchEvent(w->window(), TouchScreen()).release(0, InWindow(w), w->window()); }

void TouchTap(QWidget* w) {
  TouchPress(w);
  TouchRelease(w);
  Pump();
}

void Pump() {
  // More than one round, since a handler run in one may post events for the next; a round stops
  // taking events after 20 ms.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Asked before the clock is read, so a condition that already holds gives true even with a
  // timeout of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<std::string> KoreanShownIn(QWidget* root) {
  std::vector<std::string> out;
  const auto korean = [](const QString& text) {
    // The block of composed Hangul syllables; single jamo lie outside it and are not reported.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
  };
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* w : all) {
    // Visibility is judged relative to root, so a root that has not been shown yet can still be
    // checked.
    if (!w->isVisibleTo(root)) continue;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w))
      text = l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(w))
      text = e->text();
    else if (auto* b = qobject_cast<TAppBaseButton*>(w))
      text = b->Caption();
    if (korean(text)) out.push_back(w->objectName().toStdString() + ": " + text.toStdString());
  }
  return out;
}

}  // namespace varnel::test
