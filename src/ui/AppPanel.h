#pragma once
// The toolkit's plain panel: a container that fills itself with its colour
// (or shows its parent's background) and tells its children that colour.
#include <QWidget>

#include <functional>

#include "ui/AppColor.h"
#include "ui/ControlCompat.h"

namespace varnel {

class TAppPanel : public QWidget, public IAppBackgroundSource {
  Q_OBJECT
 public:
  explicit TAppPanel(QWidget* parent = nullptr);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  // Off: the panel paints its own colour; on: it shows the parent's.
  bool ParentBackground() const { return FParentBackground; }
  void SetParentBackground(bool value);
  TColor BackgroundColorForChildren() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor FColor = clBtnFace;
  bool FParentBackground = false;
};

// A box that paints through a callback (the toolkit's paint box).
class TAppPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TAppPaintBox(QWidget* parent = nullptr) : QWidget(parent) {}
  std::function<void(QPainter& canvas, TAppPaintBox* box)> OnPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A child widget named so that styles and tests find it.
template <typename T>
T* NewNamed(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(name);
  return w;
}

// A named child panel of a colour.
TAppPanel* NewNamedPanel(QWidget* parent, const char* name, TColor color);

}  // namespace varnel
