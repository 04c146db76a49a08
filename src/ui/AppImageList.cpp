/*
 * Keeps icons in one common size and format so that drawing needs no conversion for an enabled
 * icon. Add brings each picture to that size and returns its index, which Image and Draw take;
 * SetSize empties the list, so earlier indexes stop being valid.
 */
#include "ui/AppImageList.h"

#include <algorithm>

namespace varnel {

TAppImageList::TAppImageList(int width, int height, QObject* owner)
    : QObject(owner), FWidth(std::max(1, width)), FHeight(std::max(1, height)) {}

void TAppImageList::SetSize(int width, int height) {
  FWidth = std::max(1, width);
  FHeight = std::max(1, height);
  FImages.clear();
}

int TAppImageList::Add(const QImage& image) {
  QImage img = image.isNull() ? QImage(FWidth, FHeight, QImage::Format_ARGB32_Premultiplied)
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // A null image still takes a slot, as a transparent icon, so later indexes do not shift.
  if (image.isNull()) img.fill(Qt::transparent);
  if (img.width() != FWidth || img.height() != FHeight)
    img = img.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  FImages.push_back(img);
  return Count() - 1;
}

QImage TAppImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return QImage();
  return FImages[static_cast<size_t>(index)];
}

// Works on unpremultiplied pixels, so colour and alpha can change independently. Opaque black
// (grey 0, alpha 255) becomes grey 127 with alpha 127.
QImage TAppImageList::DisabledLook(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      QRgb px = line[x];
      int grey = qGray(px);
      grey = grey + (255 - grey) / 2;
      line[x] = qRgba(grey, grey, grey, qAlpha(px) / 2);
    }
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TAppImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled, int size) const {
  if (index < 0 || index >= Count()) return;
  const QImage& img = FImages[static_cast<size_t>(index)];
  int w = size > 0 ? size : FWidth;
  int h = size > 0 ? size : FHeight;
  // The disabled look is computed anew at each draw and is not stored.
  QImage shown = enabled ? img : DisabledLook(img);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRect(x, y, w, h), shown);
  painter.restore();
}

}  // namespace varnel
