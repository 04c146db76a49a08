#pragma once
// Tests on a real X server: what the screen itself shows, as a person at
// the terminal sees it, with no window manager and no compositing manager
// (run-on-xvfb starts one Xvfb per test). Every screen's real-screen test
// takes its screenshot this way:
//
//   test::SetDesktopColor(test::kDesktopColor);
//   ... show the screen ...
//   const QImage shot = test::SaveScreenCapture("real-my-screen");
//   EXPECT_TRUE(test::ColorNear(shot.pixelColor(x, y), expected));
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <string>

namespace varnel::test {

// The desktop colour the real-screen tests paint behind every window.
inline const QColor kDesktopColor{0x70, 0x80, 0x90};

// Whether this process draws on an X server (the xcb platform).
bool OnRealXServer();
// Paints the root window (what shows where no window is) in one colour.
void SetDesktopColor(const QColor& color);
// Lets the shown windows paint and the X server draw what they sent.
void SettleScreen(int milliseconds = 250);
// Waits until the window is mapped and painted on the screen.
bool WaitUntilShown(QWidget* window);
// The whole screen as the X server shows it, after settling.
QImage CaptureScreen();
// Captures the screen (cut to Area when it is not empty) and saves it as
// <build>/screenshots/<name>.png; returns the whole capture.
QImage SaveScreenCapture(const std::string& name, const QRect& area = QRect());

// The colour that black of the alpha (of 255) gives over Under.
QColor Darkened(const QColor& under, int alpha);
bool ColorNear(const QColor& a, const QColor& b, int tolerance = 3);
std::string ColorText(const QColor& c);
// How many pixels of the desktop colour the area shows, sampled every step
// pixels each way (0 when nothing of the desktop shows through).
int CountDesktopPixels(const QImage& shot, const QRect& area, int step = 8);
// Mean brightness ((r + g + b) / 3) of the pixel.
int Brightness(const QColor& c);

}  // namespace varnel::test
