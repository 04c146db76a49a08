#pragma once
// Takes a sample (rows a counter has seen, say) when a widget first paints:
// the first paint event of an object the test names by a rule, in any
// window, so a test can tell what a screen had read before it was drawn.
#include <QApplication>
#include <QEvent>

#include <functional>

namespace varnel::test {

class TFirstPaintProbe : public QObject {
 public:
  TFirstPaintProbe(std::function<bool(QObject*)> matches, std::function<int()> sample)
      : FMatches(std::move(matches)), FSample(std::move(sample)) {
    qApp->installEventFilter(this);
  }
  ~TFirstPaintProbe() override { qApp->removeEventFilter(this); }
  bool Painted() const { return FPainted; }
  // The sample at the first paint; -1 before it.
  int Sample() const { return FValue; }
  // Serves events until the first paint, for a few seconds at most.
  bool WaitForPaint() {
    for (int i = 0; i < 200 && !FPainted; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return FPainted;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!FPainted && event->type() == QEvent::Paint && FMatches(watched)) {
      FPainted = true;
      FValue = FSample();
    }
    return false;
  }

 private:
  std::function<bool(QObject*)> FMatches;
  std::function<int()> FSample;
  bool FPainted = false;
  int FValue = -1;
};

}  // namespace varnel::test
