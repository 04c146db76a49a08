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
#include <QTextItem>
#include <vector>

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

}  // namespace varnel::test
