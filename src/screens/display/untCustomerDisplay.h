#pragma once
// The window facing the customer on a second monitor: borderless over the
// whole monitor, on top, never taking the focus from the cashier's window.
// Under a header band with the store and the order or table it shows one of
// four screens: the cart beside advert slides with the totals below, the
// slides alone while the cart is empty, the amount due with the tender's
// payment QR image, and "Payment Complete" for 5 seconds after a sale.
// Everything is painted on one surface. Only the customer display service
// creates, feeds and frees it; UI thread only.
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/SalesTypes.h"
#include "ui/AppForm.h"

namespace varnel {

// One cart line as the customer sees it.
struct TCustomerDisplayRow {
  std::string LineId;
  std::string Name;  // menu name, options and the takeaway mark
  int32_t Quantity = 0;
  int64_t UnitPrice = 0;  // with the options, per unit
  int64_t Amount = 0;     // gross, before discounts
};

// The surface the window paints on.
class TCustomerDisplayPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TCustomerDisplayPaintBox(QWidget* parent = nullptr) : QWidget(parent) {}
  std::function<void(QPainter& canvas)> OnPaint;
  std::function<void(int y)> OnDoubleClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TfrmCustomerDisplay : public TAppForm {
  Q_OBJECT
 public:
  static constexpr int kSlideIntervalMs = 8000;
  static constexpr int kPaymentCompleteMs = 5000;
  static constexpr int kMaxSlides = 10;

  explicit TfrmCustomerDisplay(QWidget* owner = nullptr);
  ~TfrmCustomerDisplay() override;

  // Fired after the customer (or staff) closed the window; it is hidden, not freed.
  std::function<void()> OnClosed;

  // 0-based monitor; nothing for one that does not exist.
  void ShowOnMonitor(int index);
  void UpdateCart(const TCartLineList* lines, const TCartTotals& totals, const std::string& tableLabel);
  void ShowAmountDue(const std::string& qrImagePath, const std::string& title, int64_t amount);
  void ClearAmountDue();
  void ShowPaymentComplete(int64_t received, int64_t change);
  void ApplyTexts();
  // Escape or a double click on the header.
  void CloseDisplay();

  void PaintDisplay(QPainter& canvas, int width, int height);
  void ReloadSlides();
  void SlideTimerTick();
  void PaymentCompleteTimerTick();

  // What the painting reads, for the service and the tests.
  const std::vector<TCustomerDisplayRow>& Rows() const { return FRows; }
  const std::string& HighlightedLineId() const { return FHighlightedLineId; }
  const std::string& OrderLabel() const { return FOrderLabel; }
  const std::string& StoreName() const { return FStoreName; }
  const std::vector<std::string>& SlidePaths() const { return FSlidePaths; }
  int SlideIndex() const { return FSlideIndex; }
  const std::string& QrImagePath() const { return FQrImagePath; }
  bool PaymentCompleteShown() const { return FPaymentComplete; }
  int HeaderHeight() const { return FHeaderHeight; }
  QTimer* SlideTimer() const { return FSlideTimer; }
  QTimer* PaymentCompleteTimer() const { return FPaymentCompleteTimer; }
  TCustomerDisplayPaintBox* PaintBox() const { return FPaintBox; }
  // Repaints asked for so far (each change asks once).
  int RepaintCount() const { return FRepaintCount; }
  // Image files read so far (slides and QR images).
  int ImageLoads() const { return FImageLoads; }
  // The cart list of the last paint: the first row shown and how many fit.
  int FirstVisibleRow() const { return FFirstVisibleRow; }
  int VisibleRowCount() const { return FVisibleRows; }
  // Label/value pairs of the last totals band and its column count.
  const std::vector<std::pair<std::string, std::string>>& TotalsPairs() const { return FTotalsPairs; }
  int TotalsColumns() const { return FTotalsColumns; }
  // The first column title of the last cart list ("Item" and the rows above).
  const std::string& ItemTitle() const { return FItemTitle; }
  // The slide drawn last: its destination inside the slide area.
  QRect SlideImageRect() const { return FSlideImageRect; }
  // Forgets the scaled slide so that the next paint reads the file again.
  void ForgetSlideCache() { FSlideKey.clear(); }

  // The first line, from the last, that is new or whose quantity changed.
  std::string FindChangedLineId(const std::vector<TCustomerDisplayRow>& rows) const;

 private:
  void Repaint();
  bool PrepareSlideBitmap(int width, int height);
  bool PrepareQrBitmap(int size);
  void DrawHeader(QPainter& canvas, const QRect& r);
  void DrawStorePanel(QPainter& canvas, const QRect& r);
  void DrawSlideArea(QPainter& canvas, const QRect& r);
  void DrawCartList(QPainter& canvas, const QRect& r);
  void DrawTotals(QPainter& canvas, const QRect& r);
  void DrawAmountDue(QPainter& canvas, const QRect& r);
  void DrawPaymentComplete(QPainter& canvas, const QRect& r);

  TCustomerDisplayPaintBox* FPaintBox = nullptr;
  std::vector<TCustomerDisplayRow> FRows;
  TCartTotals FTotals;
  std::string FStoreName;
  std::string FOrderLabel;
  std::string FHighlightedLineId;
  int FHeaderHeight = 0;
  QTimer* FSlideTimer = nullptr;
  std::vector<std::string> FSlidePaths;
  int FSlideIndex = 0;
  QImage FSlideBitmap;
  std::string FSlideKey;
  QRect FSlideImageRect;
  std::string FQrImagePath;
  std::string FQrTitle;
  int64_t FAmountDue = 0;
  QImage FQrBitmap;
  std::string FQrKey;
  QTimer* FPaymentCompleteTimer = nullptr;
  bool FPaymentComplete = false;
  int64_t FReceived = 0;
  int64_t FChange = 0;

  int FRepaintCount = 0;
  int FImageLoads = 0;
  int FFirstVisibleRow = 0;
  int FVisibleRows = 0;
  std::vector<std::pair<std::string, std::string>> FTotalsPairs;
  int FTotalsColumns = 0;
  std::string FItemTitle;
};

}  // namespace varnel
