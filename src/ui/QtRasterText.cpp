/*
 * Measures receipt text and draws it into an 8-bit grey raster. Measuring and drawing share one
 * font builder and one flag builder, so a height measured for a given width matches the text drawn
 * later at that width.
 */
#include "ui/QtRasterText.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>

namespace varnel {

namespace {

// The Windows faces the receipts name, mapped to the fonts this platform has.
QString PlatformFace(const std::string& face) {
  if (face == "Myanmar Text") return QStringLiteral("Noto Sans Myanmar");
  // Every face except "Myanmar Text" ends up here.
  return QStringLiteral("Noto Sans CJK KR");
}

QFont MakeFont(const TRasterFont& f) {
  QFont font(PlatformFace(f.Face));
  // Height is in pixels; Qt refuses a pixel size of zero or less, hence the minimum of 1.
  font.setPixelSize(std::max(f.Height, 1));
  font.setBold(f.Bold);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

int AlignFlags(TRasterAlign align, bool wordWrap) {
  int h = align == TRasterAlign::Center ? Qt::AlignHCenter : align == TRasterAlign::Right ? Qt::AlignRight
                                                                                           : Qt::AlignLeft;
  return h | Qt::AlignTop | (wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
}

// Large enough that the measuring rectangle does not limit the text, yet far from integer
// overflow.
constexpr int kUnbounded = 1 << 20;

}  // namespace

int TQtRasterText::WrappedHeight(const std::string& text, const TRasterFont& font, int width) {
  QFontMetrics fm(MakeFont(font));
  QRect r = fm.boundingRect(QRect(0, 0, std::max(width, 1), kUnbounded), AlignFlags(TRasterAlign::Left, true),
                            QString::fromStdString(text));
  return r.height();
}

int TQtRasterText::LineWidth(const std::string& text, const TRasterFont& font) {
  return QFontMetrics(MakeFont(font)).horizontalAdvance(QString::fromStdString(text));
}

int TQtRasterText::LineHeight(const std::string& text, const TRasterFont& font) {
  QFontMetrics fm(MakeFont(font));
  return fm.boundingRect(QRect(0, 0, kUnbounded, kUnbounded), AlignFlags(TRasterAlign::Left, false),
                         QString::fromStdString(text))
      .height();
}

void TQtRasterText::Draw(TRasterImage& image, const TRasterTextBox& box, const std::string& text,
                         const TRasterFont& font, TRasterAlign align, bool wordWrap) {
  if (image.Width <= 0 || image.Height <= 0) return;
  // The image wraps the caller's buffer without copying, so drawing lands there directly. Pixels
  // must hold Width * Height bytes. The stride is given because rows are packed, while QImage
  // would otherwise expect them aligned to 4 bytes.
  QImage canvas(image.Pixels.data(), image.Width, image.Height, image.Width, QImage::Format_Grayscale8);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setFont(MakeFont(font));
  p.setPen(Qt::black);
  // The box excludes Right and Bottom, but a QRect built from two points includes both: Left 10
  // and Right 110 cover pixels 10 to 109.
  p.drawText(QRect(QPoint(box.Left, box.Top), QPoint(box.Right - 1, box.Bottom - 1)), AlignFlags(align, wordWrap),
             QString::fromStdString(text));
}

}  // namespace varnel
