/*
 * Paints, settles and reads back a real X screen over Qt's own xcb connection. A capture first
 * runs the event loop for a while, then makes a round trip to the server, and only then grabs the
 * screen. Without an X11 connection, painting the desktop and the round trip are skipped.
 */
#include "support/RealScreen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#include <xcb/xcb.h>

#include "support/UiTestSupport.h"

namespace varnel::test {

namespace {

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// A round trip: every request sent before it has been carried out.
void SyncWithServer(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

}  // namespace

bool OnRealXServer() { return QGuiApplication::platformName() == QLatin1String("xcb") && Connection(); }

void SetDesktopColor(const QColor& color) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // The mask drops the alpha byte: 0xFF708090 becomes 0x708090.
  const uint32_t pixel = static_cast<uint32_t>(color.rgb() & 0xFFFFFF);  // a 24-bit true-colour screen
  xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &pixel);
  // A new background pixel repaints nothing by itself; the clear does, and zero width and height
  // reach to the window's far edges.
  xcb_clear_area(c, 0, root, 0, 0, 0, 0);
  SyncWithServer(c);
}

void SettleScreen(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
  // Painting has only queued requests by now; the round trip makes the server carry them out
  // before a grab.
  if (xcb_connection_t* c = Connection()) SyncWithServer(c);
}

bool WaitUntilShown(QWidget* window) {
  const bool exposed = window && QTest::qWaitForWindowExposed(window);
  SettleScreen();
  return exposed;
}

QImage CaptureScreen() {
  SettleScreen();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return QImage();
  return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage SaveScreenCapture(const std::string& name, const QRect& area) {
  const QImage shot = CaptureScreen();
  WriteScreenshot(area.isEmpty() ? shot : shot.copy(area), name);
  // Whole even when the saved file is cut, so screen coordinates still index it.
  return shot;
}

QColor Darkened(const QColor& under, int alpha) {
  // Adding 127 rounds to nearest: 112 under alpha 128 gives 14351 / 255 = 56, where plain
  // truncation gives 55.
  auto channel = [alpha](int v) { return (v * (255 - alpha) + 127) / 255; };
  return QColor(channel(under.red()), channel(under.green()), channel(under.blue()));
}

bool ColorNear(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string ColorText(const QColor& c) { return c.name().toStdString(); }

int Brightness(const QColor& c) { return (c.red() + c.green() + c.blue()) / 3; }

int CountDesktopPixels(const QImage& shot, const QRect& area, int step) {
  int n = 0;
  // QRect's bottom and right are inclusive: a 16 by 16 area at step 8 gives four samples.
  for (int y = area.top(); y <= area.bottom(); y += step)
    for (int x = area.left(); x <= area.right(); x += step) n += ColorNear(shot.pixelColor(x, y), kDesktopColor) ? 1 : 0;
  return n;
}

}  // namespace varnel::test
