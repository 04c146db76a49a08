#pragma once
// A list of same-sized icons with alpha, as buttons draw them: each icon in
// its enabled look, or in the list's own greyed disabled look.
#include <QImage>
#include <QObject>
#include <QPainter>

#include <vector>

namespace varnel {

class TAppImageList : public QObject {
  Q_OBJECT
 public:
  explicit TAppImageList(int width = 16, int height = 16, QObject* owner = nullptr);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Count() const { return static_cast<int>(FImages.size()); }
  // New size; the list is emptied.
  void SetSize(int width, int height);
  void Clear() { FImages.clear(); }
  // Appends the image, converted to the list's size.
  int Add(const QImage& image);
  // The icon at its stored size; a null image for a bad index.
  QImage Image(int index) const;
  // Draws icon Index into the square (x, y, size, size); size <= 0 uses the
  // list's width. Out-of-range indexes draw nothing.
  void Draw(QPainter& painter, int x, int y, int index, bool enabled, int size = 0) const;
  // The greyed look the list gives a disabled icon.
  static QImage DisabledLook(const QImage& image);

 private:
  int FWidth;
  int FHeight;
  std::vector<QImage> FImages;
};

}  // namespace varnel
