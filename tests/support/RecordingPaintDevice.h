#pragma once
// A paint device that draws nothing and keeps every text painted on it with
// where it went: a test renders a widget onto it and reads what a cell shows
// after it was shortened or made smaller, without reading pixels.
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QLabel>
#include <QTextItem>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnel::test {

struct TPaintedText {
  QString Text;
  QPointF At;        // the text's baseline origin, in device pixels
  qreal Width = 0;   // its advance
};

class TRecordingPaintDevice : public QPaintDevice {
 public:
  explicit TRecordingPaintDevice(QSize size) : size_(size), engine_(this) {}

  std::vector<TPaintedText> Texts;

  // The texts painted across the rectangle (baseline within its height,
  // some of its width inside), in the order they were painted; a text that
  // starts left of the rectangle is there too, so a cut start shows.
  std::vector<TPaintedText> TextsIn(const QRect& rect) const {
    std::vector<TPaintedText> out;
    for (const TPaintedText& t : Texts)
      if (t.At.y() >= rect.top() && t.At.y() <= rect.bottom() + 1 && t.At.x() < rect.right() + 1 &&
          t.At.x() + t.Width > rect.left())
        out.push_back(t);
    return out;
  }

  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 1 << 24;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  class TEngine : public QPaintEngine {
   public:
    explicit TEngine(TRecordingPaintDevice* device) : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
      const QPointF origin = painter()->transform().map(at);
      device_->Texts.push_back({item.text(), origin, QFontMetricsF(item.font()).horizontalAdvance(item.text())});
    }
    Type type() const override { return QPaintEngine::User; }

   private:
    TRecordingPaintDevice* device_;
  };

  QSize size_;
  mutable TEngine engine_;
};

// An amount painted across the cell keeps its start: what was painted there
// lies inside the cell and is the whole amount, or its first characters
// ended with "…" (made smaller first or not).
inline ::testing::AssertionResult KeepsAmountStart(const TRecordingPaintDevice& device, const QRect& cell,
                                                   const std::string& amount) {
  const std::vector<TPaintedText> texts = device.TextsIn(cell);
  if (texts.empty()) return ::testing::AssertionFailure() << "nothing painted for " << amount;
  std::string painted;
  double left = cell.right() + 1, right = cell.left();
  for (const TPaintedText& t : texts) {
    painted += t.Text.toStdString();
    left = std::min(left, t.At.x());
    right = std::max(right, t.At.x() + t.Width);
  }
  if (left < cell.left()) return ::testing::AssertionFailure() << painted << " starts left of its cell: its start is cut";
  if (right > cell.right() + 1.5) return ::testing::AssertionFailure() << painted << " ends right of its cell";
  const std::string ellipsis = "\u2026";
  if (painted == amount) return ::testing::AssertionSuccess();
  if (painted.size() > ellipsis.size() && painted.compare(painted.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0 &&
      painted.size() - ellipsis.size() >= 2 &&
      amount.compare(0, painted.size() - ellipsis.size(), painted, 0, painted.size() - ellipsis.size()) == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "painted \"" << painted << "\" for \"" << amount << "\"";
}

// Among the texts painted across an area (a row with other texts beside
// its amount), the amount's: some text starts with its first characters,
// and each such text is the whole amount or its start ended with "…",
// inside the area.
inline ::testing::AssertionResult PaintsAmountKeepingItsStart(const TRecordingPaintDevice& device, const QRect& area,
                                                              const std::string& amount) {
  const std::string start = amount.substr(0, 5);
  int found = 0;
  for (const TPaintedText& t : device.TextsIn(area)) {
    const std::string painted = t.Text.toStdString();
    if (painted.compare(0, start.size(), start) != 0) continue;
    ++found;
    if (t.At.x() < area.left() || t.At.x() + t.Width > area.right() + 1.5)
      return ::testing::AssertionFailure() << painted << " runs past its area";
    const std::string ellipsis = "\u2026";
    const bool shortened = painted.size() > ellipsis.size() &&
                           painted.compare(painted.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
    const std::string kept = shortened ? painted.substr(0, painted.size() - ellipsis.size()) : painted;
    if (shortened ? amount.compare(0, kept.size(), kept) != 0 : painted != amount)
      return ::testing::AssertionFailure() << "painted \"" << painted << "\" for \"" << amount << "\"";
  }
  if (found == 0) return ::testing::AssertionFailure() << "no text starts as " << amount << " does: its start is cut";
  return ::testing::AssertionSuccess();
}

// The same for a label, painted by itself: its own text is the amount.
inline ::testing::AssertionResult LabelKeepsAmountStart(QLabel* label) {
  TRecordingPaintDevice device(label->size());
  label->render(&device);
  return KeepsAmountStart(device, label->rect(), label->text().toStdString());
}

}  // namespace varnel::test
