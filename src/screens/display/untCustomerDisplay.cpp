/*
 * Keeps what the customer sees as plain state and paints it by hand on a single paint box. The
 * public calls store rows, totals, a QR path or a finished payment and then request a repaint;
 * PaintDisplay later picks the screen from that state, with payment complete ahead of the QR, and
 * the QR ahead of slides and cart. Slide and QR images are loaded during painting and cached under
 * a key of size and path, so clearing a key forces a reload. Two timers drive it: one turns the
 * slides, the other ends the payment-complete screen.
 */
#include "screens/display/untCustomerDisplay.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/PlatformSeams.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "screens/display/CustomerDisplayService.h"
#include "core/PlatformCompat.h"
#include "ui/ControlCompat.h"
#include "ui/PaintingKit.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr TColor kBackground = 0x181818;
constexpr TColor kBand = 0x222222;
// Also fills the margins beside a slide whose shape differs from its area.
constexpr TColor kStorePanel = 0x182430;
constexpr TColor kTitleBand = 0x343434;
constexpr TColor kHighlight = 0x1E4A70;
constexpr TColor kOddRow = 0x262626;
constexpr TColor kEvenRow = 0x1C1C1C;
constexpr TColor kMuted = 0xBBBBBB;
constexpr TColor kWhite = 0xFFFFFF;

QFont PixelFont(int pixelHeight, bool bold) {
  QFont f(kUiFontFamily);
  // Sizes are computed from the window's height; the floor of 10 pixels keeps text legible in a
  // very small one.
  f.setPixelSize(std::max(10, pixelHeight));
  f.setBold(bold);
  return f;
}

// One line, vertically centred in the rectangle, cut with an ellipsis.
void DrawTextInRect(QPainter& canvas, const std::string& text, const QRect& r, Qt::Alignment align, int pixelHeight,
                    bool bold, TColor color) {
  if (r.width() <= 0 || r.height() <= 0) return;
  const QFont font = PixelFont(pixelHeight, bold);
  // Saved and restored around the clip, which would otherwise cut off whatever is drawn next.
  canvas.save();
  canvas.setClipRect(r);
  canvas.setFont(font);
  canvas.setPen(ToQColor(color));
  const QString shown = QFontMetrics(font).elidedText(ToQ(text), Qt::ElideRight, r.width());
  canvas.drawText(r, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
  canvas.restore();
}

// An amount: one wider than the rectangle is drawn smaller, down to half its
// size, then ended with "…", never cut at its start.
void DrawAmountInRect(QPainter& canvas, const std::string& text, const QRect& r, Qt::Alignment align,
                      int pixelHeight, bool bold, TColor color) {
  if (r.width() <= 0 || r.height() <= 0) return;
  const QFont font = PixelFont(pixelHeight, bold);
  canvas.save();
  canvas.setClipRect(r);
  canvas.setPen(ToQColor(color));
  DrawFittedLine(canvas, r, ToQ(text), static_cast<int>(align | Qt::AlignVCenter),
                 font, std::max(6, CompatMulDiv(font.pixelSize(), 72, 96) / 2));
  canvas.restore();
}

// The part of a label's row right of its caption, where its amount goes.
QRect RightOfCaption(const QRect& r, const std::string& caption, int pixelHeight) {
  const int used = QFontMetrics(PixelFont(pixelHeight, false)).horizontalAdvance(ToQ(caption)) + 16;
  // Leaves a 16 pixel gap after the caption. The shift stops at the row's width, so a caption that
  // fills the row gives an empty rectangle and the amount isn't drawn.
  return r.adjusted(std::min(used, r.width()), 0, 0, 0);
}

// Takes right and bottom as exclusive. QRect's two-point form includes its last pixel, hence the
// -1: Edges(0, 0, 100, 50) is 100 wide and 50 high, and neighbours that share an edge value don't
// overlap.
QRect Edges(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }

std::string ShownStoreName() {
  const std::string name = TrimText(TStoreContextService::GetStoreInfo().StoreName);
  return name.empty() ? "Varnel" : name;
}

}  // namespace

// Painting and double clicks are handed to callbacks, so the form holds the layout and this widget
// has no state of the cart or payment.
void TCustomerDisplayPaintBox::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  if (OnPaint) OnPaint(canvas);
}

void TCustomerDisplayPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnDoubleClick) OnDoubleClick(static_cast<int>(event->position().y()));
}

TfrmCustomerDisplay::TfrmCustomerDisplay(QWidget* owner) : TAppForm(owner) {
  // Frameless, on top and refusing focus: the window covers its monitor while typing stays with
  // the cashier's window.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  SetPosition(TFormPosition::Designed);
  SetColor(kBackground);
  SetKeyPreview(true);
  OnKeyDown = [this](TAppForm*, int& key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_Escape) return;
    // Zeroing the key marks it as handled.
    key = 0;
    CloseDisplay();
  };
  FStoreName = ShownStoreName();
  FOrderLabel = UiText("주문", "Order");

  FPaintBox = new TCustomerDisplayPaintBox(this);
  FPaintBox->setObjectName("pbCustomerDisplay");
  // Tells Qt not to clear the widget before painting, so PaintDisplay has to cover the whole area
  // itself and begins with a full background fill.
  FPaintBox->setAttribute(Qt::WA_OpaquePaintEvent);
  FPaintBox->OnPaint = [this](QPainter& canvas) { PaintDisplay(canvas, FPaintBox->width(), FPaintBox->height()); };
  FPaintBox->OnDoubleClick = [this](int y) {
    // FHeaderHeight comes from the latest painting, so the area that closes the display follows
    // the header as drawn.
    if (y <= FHeaderHeight) CloseDisplay();
  };
  SetAlign(FPaintBox, TAlign::Client);

  FSlideTimer = new QTimer(this);
  FSlideTimer->setInterval(kSlideIntervalMs);
  connect(FSlideTimer, &QTimer::timeout, this, [this] { SlideTimerTick(); });
  // The slide timer runs for the window's whole life, even with no slides, as its tick is also
  // what notices files added later. The payment timer below is started by ShowPaymentComplete.
  FSlideTimer->start();
  FPaymentCompleteTimer = new QTimer(this);
  FPaymentCompleteTimer->setInterval(kPaymentCompleteMs);
  connect(FPaymentCompleteTimer, &QTimer::timeout, this, [this] { PaymentCompleteTimerTick(); });

  ReloadSlides();
  // Must come after the paint box is created, since ApplyTexts ends in Repaint, which uses it.
  ApplyTexts();
}

TfrmCustomerDisplay::~TfrmCustomerDisplay() {
  FSlideTimer->stop();
  FPaymentCompleteTimer->stop();
  FSlideBitmap = QImage();
  FQrBitmap = QImage();
}

void TfrmCustomerDisplay::Repaint() {
  // Counts requests, not paintings: update() defers the work to the event loop and may merge
  // several requests into one paint event.
  ++FRepaintCount;
  FPaintBox->update();
}

void TfrmCustomerDisplay::ApplyTexts() {
  SetCaption(ToQ(UiText("고객 화면", "Customer display")));
  Repaint();
}

void TfrmCustomerDisplay::ShowOnMonitor(int index) {
  const std::vector<TMonitorInfo> monitors = GetMonitors();
  // The index counts from 0. One out of range leaves the window as it was, neither moved nor
  // shown.
  if (index < 0 || index >= static_cast<int>(monitors.size())) return;
  const TRect& b = monitors[static_cast<size_t>(index)].Bounds;
  setGeometry(b.Left, b.Top, b.Width(), b.Height());
  FPaintBox->setGeometry(0, 0, b.Width(), b.Height());
  winId();
  // Shown on top without taking the keyboard from the cashier's window.
  show();
  raise();
}

void TfrmCustomerDisplay::CloseDisplay() {
  hide();
  try {
    // Storing 0 keeps the next cart update from opening the window again, since 0 is not a usable
    // monitor.
    TStoreContextService::SetCustomerDisplayMonitor(0);
  } catch (const std::exception&) {
    // Hidden anyway; the setting stays as it was.
  }
  // Last, because the listener arranges for this window to be deleted.
  if (OnClosed) OnClosed();
}

// ---- cart ------------------------------------------------------------------------

std::string TfrmCustomerDisplay::FindChangedLineId(const std::vector<TCustomerDisplayRow>& rows) const {
  // Searches from the newest row back, so when several lines changed the lowest one wins. A line
  // counts as changed when its id is new or its quantity differs; a changed price or name doesn't
  // count. From A×1, B×2 to A×2, B×2 the result is A; if C is added in the same update, it is C.
  // Empty means no such change.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    auto old = std::find_if(FRows.begin(), FRows.end(),
                            [&](const TCustomerDisplayRow& r) { return r.LineId == row->LineId; });
    if (old == FRows.end() || old->Quantity != row->Quantity) return row->LineId;
  }
  return {};
}

void TfrmCustomerDisplay::UpdateCart(const TCartLineList* lines, const TCartTotals& totals,
                                     const std::string& tableLabel) {
  FStoreName = ShownStoreName();
  const std::string table = TrimText(tableLabel);
  FOrderLabel = table.empty() ? UiText("주문", "Order") : UiText("테이블", "Table") + " " + table;

  std::vector<TCustomerDisplayRow> rows;
  if (lines) {
    for (const auto& line : *lines) {
      // Null entries in the list are skipped and get no row.
      if (!line) continue;
      TCustomerDisplayRow row;
      row.LineId = line->LineId;
      row.Name = line->MenuName;
      if (!line->Options.empty()) {
        std::string names;
        for (const TCartLineOption& o : line->Options) names += (names.empty() ? "" : ", ") + o.OptionItemName;
        row.Name += " (" + names + ")";
      }
      if (line->IsTakeaway) row.Name += " [" + UiText("포장", "Pack") + "]";
      row.Quantity = line->Quantity;
      // Options are folded into the unit price, as they have no rows of their own; their names go
      // in brackets after the menu name.
      row.UnitPrice = line->UnitPrice + line->OptionsAmount();
      row.Amount = line->GrossAmount();
      rows.push_back(std::move(row));
    }
  }
  // Has to run before FRows is replaced below, because it compares the new rows with the old ones.
  const std::string changed = FindChangedLineId(rows);
  if (!changed.empty()) {
    FHighlightedLineId = changed;
  } else {
    const bool stillThere = std::any_of(rows.begin(), rows.end(), [&](const TCustomerDisplayRow& r) {
      return r.LineId == FHighlightedLineId;
    });
    // With no change the highlight stays on its line. If that line was removed, it moves to the
    // last row, or to none when the cart is empty.
    if (!stillThere) FHighlightedLineId = rows.empty() ? std::string() : rows.back().LineId;
  }
  FRows = std::move(rows);
  FTotals = totals;
  Repaint();
}

// ---- payment screens ---------------------------------------------------------------

void TfrmCustomerDisplay::ShowAmountDue(const std::string& qrImagePath, const std::string& title, int64_t amount) {
  // Repeated calls with the same values cost no repaint.
  if (qrImagePath == FQrImagePath && title == FQrTitle && amount == FAmountDue) return;
  // A new title or amount alone keeps the loaded QR image; a new path forces a load at the next
  // painting.
  if (qrImagePath != FQrImagePath) FQrKey.clear();
  FQrImagePath = qrImagePath;
  FQrTitle = title;
  FAmountDue = amount;
  Repaint();
}

void TfrmCustomerDisplay::ClearAmountDue() {
  // A non-empty path is what marks the amount-due screen as active. Title and amount may stay
  // behind, as nothing draws them without a path.
  if (FQrImagePath.empty()) return;
  FQrImagePath.clear();
  FQrKey.clear();
  FQrBitmap = QImage();
  Repaint();
}

void TfrmCustomerDisplay::ShowPaymentComplete(int64_t received, int64_t change) {
  // The QR is dropped here so that the cart or the slides, and not the paid QR, return when the
  // timer ends.
  FQrImagePath.clear();
  FQrKey.clear();
  FQrBitmap = QImage();
  FReceived = received;
  FChange = change;
  FPaymentComplete = true;
  // Restarting gives a second payment its full display time instead of the rest of the first
  // one's.
  FPaymentCompleteTimer->stop();
  FPaymentCompleteTimer->start();
  Repaint();
}

void TfrmCustomerDisplay::PaymentCompleteTimerTick() {
  // QTimer repeats by default; stopping it in its first tick makes it fire once per payment.
  FPaymentCompleteTimer->stop();
  FPaymentComplete = false;
  Repaint();
}

// ---- slides -------------------------------------------------------------------------

void TfrmCustomerDisplay::ReloadSlides() {
  std::vector<std::string> paths;
  try {
    TCustomerDisplayService::ListAdImages(paths);
  } catch (const std::exception&) {
    paths.clear();
  }
  const bool same = paths.size() == FSlidePaths.size() &&
                    std::equal(paths.begin(), paths.end(), FSlidePaths.begin(),
                               [](const std::string& a, const std::string& b) { return SameTextAscii(a, b); });
  // An unchanged list keeps the current slide and its cached bitmap, so the regular check costs no
  // image load.
  if (same) return;
  FSlidePaths = std::move(paths);
  // With slide 4 showing and the list cut to 3 files, the index would point past the end, so it
  // starts over at 0.
  if (FSlideIndex >= static_cast<int>(FSlidePaths.size())) FSlideIndex = 0;
  FSlideKey.clear();
}

void TfrmCustomerDisplay::SlideTimerTick() {
  const bool hadSlides = !FSlidePaths.empty();
  ReloadSlides();
  const int count = static_cast<int>(FSlidePaths.size());
  if (count >= 2) {
    // Wraps around: with 3 slides, index 2 is followed by 0.
    FSlideIndex = (FSlideIndex + 1) % count;
    FSlideKey.clear();
    Repaint();
  } else if (hadSlides != (count > 0)) {
    Repaint();
  }
}

// Makes FSlideBitmap hold the current slide at exactly this size, loading it when the key differs.
// It runs during painting and may move FSlideIndex on or empty FSlidePaths. False tells
// DrawSlideArea to draw the store name instead.
bool TfrmCustomerDisplay::PrepareSlideBitmap(int width, int height) {
  if (FSlidePaths.empty() || width <= 0 || height <= 0) return false;
  const int count = static_cast<int>(FSlidePaths.size());
  // Reads FSlideIndex at each call, so the key follows the index as the loop below moves past
  // files that don't load.
  auto keyOf = [&] {
    return FormatSafe("%d|%dx%d", {FSlideIndex, width, height}) + FSlidePaths[static_cast<size_t>(FSlideIndex)];
  };
  std::string key = keyOf();
  if (key == FSlideKey && !FSlideBitmap.isNull()) return true;
  // Tries each file at most once, starting with the current one. If file 1 of 0 to 2 is
  // unreadable, file 2 is shown and the index stays there.
  for (int attempt = 0; attempt < count; ++attempt) {
    QImage picture;
    ++FImageLoads;
    if (picture.load(ToQ(FSlidePaths[static_cast<size_t>(FSlideIndex)])) && picture.width() > 0 &&
        picture.height() > 0) {
      FSlideBitmap = QImage(width, height, QImage::Format_RGB32);
      FSlideBitmap.fill(ToQColor(kStorePanel));
      // The smaller ratio fits the whole picture without cropping. A 1600x900 picture in an
      // 800x600 area has ratios 0.5 and 0.67, so it becomes 800x450, placed 75 pixels from the
      // top.
      const double scale = std::min(static_cast<double>(width) / picture.width(),
                                    static_cast<double>(height) / picture.height());
      // Keeps a very flat or narrow picture at least one pixel thick after rounding.
      const int dw = std::max(1, static_cast<int>(std::lround(picture.width() * scale)));
      const int dh = std::max(1, static_cast<int>(std::lround(picture.height() * scale)));
      FSlideImageRect = QRect((width - dw) / 2, (height - dh) / 2, dw, dh);
      QPainter p(&FSlideBitmap);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(FSlideImageRect, picture);
      FSlideKey = key;
      return true;
    }
    FSlideIndex = (FSlideIndex + 1) % count;
    key = keyOf();
  }
  // No file could be loaded. Emptying the list stops further attempts at each repaint; the next
  // slide tick lists the folder again and so gives the files another chance.
  FSlidePaths.clear();
  FSlideIndex = 0;
  FSlideKey.clear();
  FSlideBitmap = QImage();
  return false;
}

bool TfrmCustomerDisplay::PrepareQrBitmap(int size) {
  // The size can be zero or negative in a very small window, as DrawAmountDue subtracts its
  // margins from it.
  if (FQrImagePath.empty() || size <= 0) return false;
  const std::string key = std::to_string(size) + "|" + FQrImagePath;
  if (key == FQrKey && !FQrBitmap.isNull()) return true;
  QImage picture;
  ++FImageLoads;
  if (!picture.load(ToQ(FQrImagePath))) {
    // With the key empty, the next painting tries the file again.
    FQrKey.clear();
    return false;
  }
  const int pw = picture.width();
  const int ph = picture.height();
  if (pw < 1 || ph < 1) return false;
  FQrBitmap = QImage(size, size, QImage::Format_RGB32);
  FQrBitmap.fill(Qt::white);
  QRect target;
  // The longer side fills the square and the shorter is centred on white. A 300x400 picture at
  // size 400 gets a width of 300, from x 50 to 350.
  if (pw < ph) {
    const int dw = pw * size / ph;
    target = Edges((size - dw) / 2, 0, (dw + size) / 2, size);
  } else {
    const int dh = ph * size / pw;
    target = Edges(0, (size - dh) / 2, size, (dh + size) / 2);
  }
  // Module edges stay sharp for the customer's camera.
  QPainter p(&FQrBitmap);
  p.drawImage(target, picture);
  FQrKey = key;
  return true;
}

// ---- painting -----------------------------------------------------------------------

void TfrmCustomerDisplay::PaintDisplay(QPainter& canvas, int W, int H) {
  // The header and totals bands take a share of the height with a floor: 1080 gives 97 and 194,
  // while 600 gives the floors of 56 and 110. In the cart layout the slides take the left 40
  // percent.
  if (W <= 0 || H <= 0) return;
  canvas.fillRect(0, 0, W, H, ToQColor(kBackground));
  const int HH = std::max(H * 9 / 100, 56);
  FHeaderHeight = HH;
  const int FH = std::max(H * 18 / 100, 110);
  const int LW = W * 40 / 100;
  DrawHeader(canvas, Edges(0, 0, W, HH));
  if (FPaymentComplete) {
    DrawPaymentComplete(canvas, Edges(0, HH, W, H));
  } else if (!FQrImagePath.empty()) {
    // Slides fill the area below the header while the cart is empty. Should none of them load in
    // this painting, the list is empty afterwards and the next painting uses the cart layout.
    DrawAmountDue(canvas, Edges(0, HH, W, H));
  } else if (FRows.empty() && !FSlidePaths.empty()) {
    DrawSlideArea(canvas, Edges(0, HH, W, H));
  } else {
    DrawSlideArea(canvas, Edges(0, HH, LW, H - FH));
    DrawCartList(canvas, Edges(LW, HH, W, H - FH));
    DrawTotals(canvas, Edges(0, H - FH, W, H));
  }
}

void TfrmCustomerDisplay::DrawHeader(QPainter& canvas, const QRect& r) {
  canvas.fillRect(r, ToQColor(kBand));
  // Text sizes follow the band: a header 97 pixels high gives a store name of 43 and an order
  // label of 32.
  const int f = r.height() * 45 / 100;
  const int split = r.left() + r.width() * 60 / 100;
  const int right = r.left() + r.width();
  const int bottom = r.top() + r.height();
  DrawTextInRect(canvas, FStoreName, Edges(r.left() + 32, r.top(), split, bottom), Qt::AlignLeft, f, true, kWhite);
  DrawTextInRect(canvas, FOrderLabel, Edges(split, r.top(), right - 32, bottom), Qt::AlignRight, f * 75 / 100, false,
                 kMuted);
}

void TfrmCustomerDisplay::DrawStorePanel(QPainter& canvas, const QRect& r) {
  canvas.fillRect(r, ToQColor(kStorePanel));
  DrawTextInRect(canvas, FStoreName, Edges(r.left() + 16, r.top(), r.left() + r.width() - 16, r.top() + r.height()),
                 Qt::AlignHCenter, std::max(r.width() / 12, 24), true, kWhite);
}

void TfrmCustomerDisplay::DrawSlideArea(QPainter& canvas, const QRect& r) {
  if (PrepareSlideBitmap(r.width(), r.height()))
    canvas.drawImage(r.topLeft(), FSlideBitmap);
  else
    DrawStorePanel(canvas, r);
}

void TfrmCustomerDisplay::DrawCartList(QPainter& canvas, const QRect& r) {
  canvas.fillRect(r, ToQColor(kBackground));
  const int top = r.top();
  const int bottom = r.top() + r.height();
  // The text size a sets the whole grid, as a row is twice its height. An area 789 high gives a =
  // 35, rows of 70 and, after the title row, 10 visible rows.
  const int a = std::max(r.height() / 22, 16);
  const int rowHeight = 2 * a;
  const int L = r.left() + 16;
  const int Rt = r.left() + r.width() - 16;
  const int Wd = Rt - L;
  // Columns are laid out from the right edge: 24, 22 and 12 percent for amount, price and
  // quantity. The name gets what remains.
  const int amountLeft = Rt - Wd * 24 / 100;
  const int priceLeft = amountLeft - Wd * 22 / 100;
  const int qtyLeft = priceLeft - Wd * 12 / 100;
  const int visible = std::max((r.height() - rowHeight) / rowHeight, 1);
  const int count = static_cast<int>(FRows.size());
  int highlighted = -1;
  for (int j = 0; j < count; ++j)
    if (FRows[static_cast<size_t>(j)].LineId == FHighlightedLineId) highlighted = j;
  // Shows the end of the list, where new lines arrive, unless the highlighted row lies above it.
  // With 20 rows and 10 visible, first is 10; a highlight at row 5 moves it to 5, so rows 5 to 14
  // show.
  int first = std::max(count - visible, 0);
  if (highlighted >= 0 && highlighted < first) first = highlighted;
  FFirstVisibleRow = first;
  FVisibleRows = visible;

  canvas.fillRect(Edges(r.left(), top, r.left() + r.width(), top + rowHeight), ToQColor(kTitleBand));
  const int titleSize = a * 85 / 100;
  // The number after the arrow is how many rows are hidden above.
  FItemTitle = UiText("메뉴", "Item") + (first > 0 ? "   ▲ " + std::to_string(first) : std::string());
  DrawTextInRect(canvas, FItemTitle, Edges(L, top, qtyLeft - 16, top + rowHeight), Qt::AlignLeft, titleSize, true,
                 kMuted);
  DrawTextInRect(canvas, UiText("수량", "Qty"), Edges(qtyLeft, top, priceLeft, top + rowHeight), Qt::AlignHCenter,
                 titleSize, true, kMuted);
  DrawTextInRect(canvas, UiText("가격", "Price"), Edges(priceLeft, top, amountLeft, top + rowHeight), Qt::AlignRight,
                 titleSize, true, kMuted);
  DrawTextInRect(canvas, UiText("금액", "Amount"), Edges(amountLeft, top, Rt, top + rowHeight), Qt::AlignRight,
                 titleSize, true, kMuted);
  if (count == 0) {
    DrawTextInRect(canvas, UiText("주문을 담아 주세요.", "Add items to the order."),
                   Edges(L, top + rowHeight, Rt, bottom), Qt::AlignHCenter, a, false, kMuted);
    return;
  }
  int y = top + rowHeight;
  for (int j = first; j <= std::min(count - 1, first + visible - 1); ++j, y += rowHeight) {
    const TCustomerDisplayRow& row = FRows[static_cast<size_t>(j)];
    const bool lit = j == highlighted;
    canvas.fillRect(Edges(r.left(), y, r.left() + r.width(), y + rowHeight),
                    ToQColor(lit ? kHighlight : (j % 2 ? kOddRow : kEvenRow)));
    DrawTextInRect(canvas, row.Name, Edges(L, y, qtyLeft - 16, y + rowHeight), Qt::AlignLeft, a, lit, kWhite);
    DrawTextInRect(canvas, std::to_string(row.Quantity), Edges(qtyLeft, y, priceLeft, y + rowHeight),
                   Qt::AlignHCenter, a, lit, kWhite);
    DrawAmountInRect(canvas, FormatMoney(row.UnitPrice), Edges(priceLeft, y, amountLeft, y + rowHeight),
                     Qt::AlignRight, a, lit, kWhite);
    DrawAmountInRect(canvas, FormatMoney(row.Amount), Edges(amountLeft, y, Rt, y + rowHeight), Qt::AlignRight, a, lit,
                     kWhite);
  }
}

void TfrmCustomerDisplay::DrawTotals(QPainter& canvas, const QRect& r) {
  canvas.fillRect(r, ToQColor(kBand));
  const int right = r.left() + r.width();
  const int bottom = r.top() + r.height();
  int64_t quantity = 0;
  for (const TCustomerDisplayRow& row : FRows) quantity += row.Quantity;
  FTotalsPairs = {{UiText("품목", "Items"), std::to_string(FRows.size())},
                  {UiText("총 수량", "Total qty"), std::to_string(quantity)},
                  {UiText("할인", "Discount"), FormatMoney(FTotals.Discount)}};
  // Service charge and tax appear when they aren't zero, so there are three to five pairs.
  if (FTotals.ServiceAmount != 0)
    FTotalsPairs.emplace_back(UiText("서비스 차지", "Service charge"), FormatMoney(FTotals.ServiceAmount));
  if (FTotals.Tax != 0) FTotalsPairs.emplace_back(UiText("세금", "Tax"), FormatMoney(FTotals.Tax));

  const int pairs = static_cast<int>(FTotalsPairs.size());
  const int split = r.left() + r.width() * 60 / 100;
  // Two pairs share a column, rounded up: 3 pairs need 2 columns and 5 need 3. Filling goes down
  // and then right, so pair 3 sits in column 1, row 1.
  const int columns = std::max((pairs + 1) / 2, 1);
  FTotalsColumns = columns;
  const int cw = (split - r.left() - 32) / columns;
  const int ch = (r.height() - 32) / 2;
  const int fs = std::max(ch * 36 / 100, 14);
  for (int i = 0; i < pairs; ++i) {
    const int x = r.left() + 16 + (i / 2) * cw;
    const int y = r.top() + 16 + (i % 2) * ch;
    const QRect cell = Edges(x + 16, y, x + cw - 16, y + ch);
    const auto& [caption, value] = FTotalsPairs[static_cast<size_t>(i)];
    DrawTextInRect(canvas, caption, cell, Qt::AlignLeft, fs, false, kMuted);
    DrawAmountInRect(canvas, value, RightOfCaption(cell, caption, fs), Qt::AlignRight, fs, true, kWhite);
  }
  const int t1Bottom = r.top() + r.height() * 35 / 100;
  const QRect t1 = Edges(split + 16, r.top(), right - 32, t1Bottom);
  DrawTextInRect(canvas, UiText("합계", "Total"), t1, Qt::AlignRight, t1.height() * 55 / 100, false, kMuted);
  const QRect t2 = Edges(split + 16, t1Bottom, right - 32, bottom - 16);
  // The total gets the larger lower part of the band and shrinks before it is cut, so long sums
  // stay readable.
  DrawAmountInRect(canvas, FormatMoneyWithSuffix(FTotals.Total), t2, Qt::AlignRight, t2.height() * 70 / 100, true,
                   kWhite);
}

void TfrmCustomerDisplay::DrawAmountDue(QPainter& canvas, const QRect& r) {
  canvas.fillRect(r, ToQColor(kBackground));
  const int m = 32;
  const int right = r.left() + r.width();
  // The square fits both the left half and the height, less a margin of 32 on each side: an area
  // of 1920x983 gives 896.
  const int q = std::min(r.width() * 50 / 100 - 2 * m, r.height() - 2 * m);
  if (PrepareQrBitmap(q)) canvas.drawImage(QPoint(r.left() + m, r.top() + (r.height() - q) / 2), FQrBitmap);
  // The text column starts at the same place whether or not the QR image could be drawn.
  const int tx = r.left() + 2 * m + q;
  // The text is laid out in steps of c around the middle. It reaches from 4 steps above to 5
  // below, which fits the height of about 14 steps until the floor of 18 applies.
  const int c = std::max(r.height() / 14, 18);
  const int mid = r.top() + r.height() / 2;
  DrawTextInRect(canvas, FQrTitle, Edges(tx, mid - 4 * c, right - m, mid - 2 * c), Qt::AlignLeft, c, true, kWhite);
  DrawTextInRect(canvas, UiText("결제할 금액", "Amount Due"), Edges(tx, mid - 2 * c, right - m, mid), Qt::AlignLeft,
                 c * 80 / 100, false, kMuted);
  DrawAmountInRect(canvas, FormatMoneyWithSuffix(FAmountDue), Edges(tx, mid, right - m, mid + 3 * c), Qt::AlignLeft,
                   2 * c, true, kWhite);
  DrawTextInRect(canvas, UiText("QR 코드를 스캔해 결제해 주세요.", "Scan the QR code to pay."),
                 Edges(tx, mid + 3 * c, right - m, mid + 5 * c), Qt::AlignLeft, c * 80 / 100, false, kMuted);
}

void TfrmCustomerDisplay::DrawPaymentComplete(QPainter& canvas, const QRect& r) {
  canvas.fillRect(r, ToQColor(kBackground));
  const int right = r.left() + r.width();
  const int c = std::max(r.height() / 14, 18);
  const int mid = r.top() + r.height() / 2;
  // The two amount rows keep a fifth of the width free on either side, which holds caption and
  // amount closer together on a wide screen.
  const int il = r.left() + r.width() * 20 / 100;
  const int ir = right - r.width() * 20 / 100;
  DrawTextInRect(canvas, UiText("결제 완료", "Payment Complete"), Edges(r.left(), mid - 6 * c, right, mid - 3 * c),
                 Qt::AlignHCenter, 2 * c, true, kWhite);
  const QRect received = Edges(il, mid - 2 * c, ir, mid);
  const std::string receivedCaption = UiText("받은 금액", "Received");
  DrawTextInRect(canvas, receivedCaption, received, Qt::AlignLeft, c, false, kMuted);
  DrawAmountInRect(canvas, FormatMoneyWithSuffix(FReceived), RightOfCaption(received, receivedCaption, c),
                   Qt::AlignRight, 3 * c / 2, true, kWhite);
  const QRect change = Edges(il, mid + c, ir, mid + 3 * c);
  const std::string changeCaption = UiText("거스름돈", "Change");
  DrawTextInRect(canvas, changeCaption, change, Qt::AlignLeft, c, false, kMuted);
  // The change is drawn larger than the amount received, at 2 steps against 1.5: with c = 70 that
  // is 140 pixels against 105.
  DrawAmountInRect(canvas, FormatMoneyWithSuffix(FChange), RightOfCaption(change, changeCaption, c), Qt::AlignRight,
                   2 * c, true, kWhite);
}

}  // namespace varnel
