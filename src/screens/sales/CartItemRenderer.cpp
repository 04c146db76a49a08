/*
 * Draws the order's lines as a column of row panels inside a viewport widget and turns taps on
 * them into callbacks. SetItems fits the panel pool to the list, fills the labels, then lets
 * Relayout compute heights and positions, and RefreshSelection puts the shared buttons on the
 * selected row. Selection is held as a line id, not an index, so it survives a new list. A tap
 * arrives through eventFilter or a button's OnClick; the renderer changes only its own selection
 * and reports the rest, so quantities change on screen only when filled again.
 */
#include "screens/sales/CartItemRenderer.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>

#include <algorithm>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "screens/sales/SalesScreenControls.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

constexpr int kButtonSize = 34;
// Button size plus a 4-pixel gap.
constexpr int kButtonStep = 38;
constexpr int kExtraLineHeight = 18;
// Height of the button strip in the selected row. PlaceRowButtons uses the same 42 as a literal,
// so the two must change together.
constexpr int kSelectedExtra = 42;

// Icon indexes in their lists.
constexpr int kIconAdd = 0;      // add list
constexpr int kIconRemove = 0;   // remove and delete list
constexpr int kIconDelete = 1;
constexpr int kIconEdit = 1;     // dark list
constexpr int kIconPercent = 4;
constexpr int kIconBag = 4;      // feature list
constexpr int kIconBagOff = 5;

QLabel* NewRowLabel(QWidget* row, const QFont& font, Qt::Alignment align, bool wrap) {
  auto* label = new QLabel(row);
  label->setFont(font);
  label->setAlignment(align);
  label->setWordWrap(wrap);
  DisableLabelAccelChar(label);
  return label;
}

// Buttons start hidden because they have no row yet; PlaceRowButtons shows them. The corner radius
// is half of kButtonSize, which makes them round.
TAppTileButton* NewRowButton(QWidget* parent) {
  auto* b = new TAppTileButton(parent);
  b->resize(kButtonSize, kButtonSize);
  b->SetCornerRadius(17);
  b->setCursor(Qt::PointingHandCursor);
  b->SetCaption(QString());
  b->hide();
  return b;
}

void SetButtonColors(TAppBaseButton* b, TColor base, TColor hover, TColor pressed, TColor border) {
  b->SetBaseColor(base);
  b->SetHoverColor(hover);
  b->SetPressedColor(pressed);
  b->SetBorderColor(border);
}

}  // namespace

TCartRowColors DefaultCartRowColors() { return TCartRowColors{}; }

// The values are positional and follow the field order of TCartRowColors (row, selected, name,
// quantity, amount, option, divider), so reordering those fields would silently recolour the rows.
TCartRowColors ScoreboardCartRowColors() {
  return TCartRowColors{0x464CC4, 0x5A60CA, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xD4D6F6, 0x2A2F9A};
}

TCartRowColors StorybookCartRowColors() {
  return TCartRowColors{0xFFFDF8, 0xFFF0B8, 0x1C1714, 0x1C1714, 0x1C1714, 0x5E554D, 0x97897B};
}

// The labels are children of the panel and go with it. Only the name wraps, so among these three
// it alone affects the row height; option and discount labels are added later by FillRow.
TCartRowPanel::TCartRowPanel(QWidget* parent) : TAppPanel(parent) {
  Divider = new TAppPanel(this);
  NameLabel = NewRowLabel(this, TCartItemListRenderer::NameFont(), Qt::AlignLeft | Qt::AlignTop, true);
  QuantityLabel = NewRowLabel(this, TCartItemListRenderer::ColumnFont(), Qt::AlignHCenter | Qt::AlignTop, false);
  AmountLabel = NewRowLabel(this, TCartItemListRenderer::ColumnFont(), Qt::AlignRight | Qt::AlignTop, false);
  SetLabelFitted(AmountLabel, 6);
}

// ---- metrics ----

int TCartItemListRenderer::ContentWidth(int viewportWidth) {
  // Rows never get narrower than 300, so in a viewport under 308 they may run past its right edge.
  // A viewport of 400 gives rows of 392.
  return viewportWidth < 308 ? 300 : viewportWidth - 8;
}

// The 24 is the left padding of 16 plus a gap of 8. In a 300 row the quantity column starts at
// 168, so the name gets 144.
int TCartItemListRenderer::NameWidth(int rowWidth) { return std::max(1, QuantityColumnLeft(rowWidth) - 24); }

QFont TCartItemListRenderer::NameFont() { return MakeUiFont(10, true); }
QFont TCartItemListRenderer::ColumnFont() { return MakeUiFont(10, false); }
QFont TCartItemListRenderer::ExtraFont() { return MakeUiFont(8, false); }

int TCartItemListRenderer::MeasureTextHeight(const QFont& font, const QString& text, int width) {
  // Empty text measures 0; callers that need a full line raise the result to 16 themselves. The
  // very tall rectangle leaves the width as the only limit on wrapping.
  if (text.isEmpty()) return 0;
  const QFontMetrics fm(font);
  return fm.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, text).height();
}

QString TCartItemListRenderer::TitleText(const TCartLine& line) {
  QString title = ToQ(line.MenuName);
  // The mark is part of the measured title, so switching takeout can wrap the name onto another
  // line and change the row height.
  if (line.IsTakeaway) title += " [" + ToQ(UiText("포장", "Takeout")) + "]";
  return title;
}

// Returns the option texts in list order with the discount, if there is one, as the last entry.
// FillRow relies on that position to colour it.
std::vector<QString> TCartItemListRenderer::ExtraTexts(const TCartLine& line, bool& hasDiscountLine) {
  std::vector<QString> texts;
  for (const TCartLineOption& o : line.Options) {
    QString t = "  + " + ToQ(o.OptionItemName);
    // The option's price is shown for the whole line: 3 pieces at 500 each show 1500. A zero
    // difference shows no amount.
    if (o.PriceDelta != 0)
      t += " (" + ToQ(FormatMoney(static_cast<int64_t>(line.Quantity) * o.PriceDelta)) + ")";
    texts.push_back(t);
  }
  hasDiscountLine = false;
  const int64_t discount = line.DiscountAmount();
  if (discount > 0) {
    QString t = QString::fromUtf8("  \u00B7 ") + ToQ(UiText("할인", "Discount")) + " -" + ToQ(FormatMoney(discount));
    std::string reason;
    // A manual discount's reason wins, even when it is blank; the automatic reason is used only
    // without a manual discount. A blank reason adds no brackets.
    if (line.HasManualDiscount())
      reason = line.ManualDiscount.Reason;
    else if (line.AutoDiscountAmount() > 0)
      reason = line.AutoDiscount.Reason;
    if (!TrimText(reason).empty()) t += " (" + ToQ(reason) + ")";
    texts.push_back(t);
    hasDiscountLine = true;
  }
  return texts;
}

// With a name 16 high, two options and a discount, the height is 16 + 54 + 24 = 94, or 136 when
// selected. The minimum of 44 matters only for a one-line name with no extras, which would
// otherwise give 40. PlaceRowLabels must measure the name the same way or the labels will not fit.
int TCartItemListRenderer::RowHeight(const TCartLine& line, bool selected, int rowWidth) {
  const int nameHeight = std::max(16, MeasureTextHeight(NameFont(), TitleText(line), NameWidth(rowWidth)));
  bool discountLine = false;
  const int extras = static_cast<int>(ExtraTexts(line, discountLine).size());
  int h = nameHeight + kExtraLineHeight * extras + 24;
  if (selected) h += kSelectedExtra;
  return std::max(44, h);
}

// ---- construction ----

TCartItemListRenderer::TCartItemListRenderer(QWidget* viewport) : QObject(nullptr), FViewport(viewport) {
  FColors = DefaultCartRowColors();
  WatchForTaps(viewport);
  TdmUiAssets& assets = UiAssets();
  FPlus = NewRowButton(viewport);
  FPlus->SetImages(assets.AddPrimaryIcons);
  FPlus->SetImageIndex(kIconAdd);
  SetButtonColors(FPlus, 0xEEF5FF, 0xE3EEFF, 0xD7E7FF, 0xEEF5FF);
  FPlus->SetTextColor(0x3B82F6);
  FMinus = NewRowButton(viewport);
  FMinus->SetImages(assets.RemoveDangerIcons);
  FMinus->SetImageIndex(kIconRemove);
  SetButtonColors(FMinus, 0xFFF1F1, 0xFFE6E6, 0xFFDADA, 0xFFF1F1);
  FMinus->SetTextColor(0xEF4444);
  FOptions = NewRowButton(viewport);
  FOptions->SetImages(assets.DarkIcons);
  FOptions->SetImageIndex(kIconEdit);
  FDiscount = NewRowButton(viewport);
  FDiscount->SetImages(assets.DarkIcons);
  FDiscount->SetImageIndex(kIconPercent);
  FTakeout = NewRowButton(viewport);
  // The recoloured list can be null, in which case the plain icons are used.
  TAppImageList* bags = assets.GetRecoloredIconList(assets.PrimaryIcons, 0x1F2937);
  FTakeout->SetImages(bags ? bags : assets.PrimaryIcons);
  FTakeout->SetImageIndex(kIconBag);
  for (TAppTileButton* b : {FOptions, FDiscount, FTakeout}) {
    SetButtonColors(b, 0xFAFAFA, 0xF3F4F6, 0xE5E7EB, 0xFAFAFA);
    b->SetTextColor(0x1F2937);
  }
  FRemove = NewRowButton(viewport);
  FRemove->SetImages(assets.RemoveDangerIcons);
  FRemove->SetImageIndex(kIconDelete);
  SetButtonColors(FRemove, 0xFFF1F1, 0xFFE6E6, 0xFFDADA, 0xFFF1F1);
  FRemove->SetTextColor(0xEF4444);
  FPlus->setObjectName("btnCartPlus");
  FMinus->setObjectName("btnCartMinus");
  FOptions->setObjectName("btnCartOptions");
  FDiscount->setObjectName("btnCartDiscount");
  FTakeout->setObjectName("btnCartTakeout");
  FRemove->setObjectName("btnCartRemove");
  // All six buttons share one handler, which tells them apart by pointer. The cast holds because
  // only tile buttons are wired here.
  for (TAppTileButton* b : RowButtons()) b->OnClick = [this](TAppBaseButton* s) {
      ButtonTapped(static_cast<TAppTileButton*>(s));
    };
  RefreshTakeoutHint();
}

TCartItemListRenderer::~TCartItemListRenderer() {
  // The rows and buttons are children of the viewport; one that outlives
  // the renderer is left empty.
  if (!FViewport) return;
  // Buttons go before rows: the selected row may be their parent, and deleting it first would free
  // them too and leave these pointers dangling.
  for (TAppTileButton* b : RowButtons()) delete b;
  for (TCartRowPanel* r : FRows) delete r;
}

std::vector<TAppTileButton*> TCartItemListRenderer::RowButtons() const {
  return {FPlus, FMinus, FOptions, FDiscount, FTakeout, FRemove};
}

void TCartItemListRenderer::WatchForTaps(QWidget* w) { w->installEventFilter(this); }

// ---- items and rows ----

int TCartItemListRenderer::LineCount() const { return FItems ? static_cast<int>(FItems->size()) : 0; }

// Returns a borrowed pointer, or nullptr without a list, for an index out of range or for an empty
// entry, so callers check the result even inside a valid loop.
const TCartLine* TCartItemListRenderer::LineAt(int index) const {
  if (!FItems || index < 0 || index >= LineCount()) return nullptr;
  return (*FItems)[static_cast<size_t>(index)].get();
}

// The height that scrolling works with. The bottom inset counts only when the content is taller
// than the viewport: with a height of 600, an inset of 80 and content of 700 the result is 520. It
// depends on FContentHeight, so that must be up to date first.
int TCartItemListRenderer::ViewportHeight() const {
  const int client = FViewport ? std::max(1, FViewport->height()) : 1;
  if (FBottomInset > 0 && FContentHeight > client) return std::max(1, client - FBottomInset);
  return client;
}

void TCartItemListRenderer::EnsureRowPanels(int count) {
  while (static_cast<int>(FRows.size()) < count) {
    auto* row = new TCartRowPanel(FViewport);
    WatchForTaps(row);
    for (QLabel* l : {row->NameLabel, row->QuantityLabel, row->AmountLabel}) WatchForTaps(l);
    FRows.push_back(row);
  }
  // Deleting a panel deletes its children, so the shared buttons must have been moved back to the
  // viewport before the pool shrinks. SetItems does this by calling DetachRowButtons first.
  while (static_cast<int>(FRows.size()) > count) {
    delete FRows.back();
    FRows.pop_back();
  }
}

// Sets texts, colours and visibility only; sizes and positions come from Relayout, which must
// follow.
void TCartItemListRenderer::FillRow(TCartRowPanel* row, int index) {
  const TCartLine* line = LineAt(index);
  row->LineIndex = index;
  if (!line) return;
  // An empty selection id means no selection and must not match a line whose own id is empty.
  const bool selected = !FSelectedLineId.empty() && line->LineId == FSelectedLineId;
  row->SetColor(selected ? FColors.Selected : FColors.Row);
  row->Divider->SetColor(FColors.Divider);
  row->NameLabel->setText(TitleText(*line));
  SetLabelColor(row->NameLabel, FColors.Name);
  row->QuantityLabel->setText("x" + QString::number(line->Quantity));
  SetLabelColor(row->QuantityLabel, FColors.Quantity);
  // The amount before any discount, which has its own line below. The product is widened to 64
  // bits before multiplying.
  row->AmountLabel->setText(ToQ(FormatMoney(static_cast<int64_t>(line->Quantity) * line->UnitPrice)));
  SetLabelColor(row->AmountLabel, FColors.Amount);
  bool discountLine = false;
  const std::vector<QString> extras = ExtraTexts(*line, discountLine);
  // Labels are added but not removed; those beyond the current extras are hidden further down and
  // reused when the line grows again.
  while (row->ExtraLabels.size() < extras.size()) {
    QLabel* l = NewRowLabel(row, ExtraFont(), Qt::AlignLeft | Qt::AlignVCenter, false);
    WatchForTaps(l);
    row->ExtraLabels.push_back(l);
  }
  row->ExtraCount = static_cast<int>(extras.size());
  row->HasDiscountLine = discountLine;
  for (size_t k = 0; k < row->ExtraLabels.size(); ++k) {
    QLabel* l = row->ExtraLabels[k];
    if (k < extras.size()) {
      l->setText(extras[k]);
      const bool isDiscount = discountLine && k + 1 == extras.size();
      SetLabelColor(l, isDiscount ? TColor{0xEF4444} : FColors.Option);
      l->show();
    } else {
      l->hide();
    }
  }
  row->show();
}

// Measures the text already in the name label, so the row must be filled first. Extras start 14
// below the name's height and end 10 above the row's bottom, or 10 above the buttons when
// selected. Their width of w - 28 ends at the price column's right edge.
void TCartItemListRenderer::PlaceRowLabels(TCartRowPanel* row, int height) {
  const int w = FRowWidth;
  const int nameHeight =
      std::max(16, MeasureTextHeight(row->NameLabel->font(), row->NameLabel->text(), NameWidth(w)));
  row->NameLabel->setGeometry(PaddingX(), 10, NameWidth(w), nameHeight);
  row->QuantityLabel->setGeometry(QuantityColumnLeft(w), 10, QuantityColumnWidth(), 16);
  row->AmountLabel->setGeometry(PriceColumnLeft(w), 10, PriceColumnWidth(), 16);
  for (int k = 0; k < row->ExtraCount; ++k)
    row->ExtraLabels[static_cast<size_t>(k)]->setGeometry(16, nameHeight + 14 + kExtraLineHeight * k, w - 28,
                                                          kExtraLineHeight);
  row->Divider->setGeometry(0, height - 1, w, 1);
}

// Order matters: buttons leave their row before panels can be deleted, rows are filled before
// Relayout measures their labels, and the selection comes last because button positions need the
// final row height. The scroll offset is kept and only clamped, so a refresh does not jump to the
// top.
void TCartItemListRenderer::SetItems(const TCartLineList* items) {
  const uint64_t start = GetTickCount64();
  FItems = items;
  DetachRowButtons();
  if (!FViewport) return;
  // Painting is held back until all rows are in place; each path from here must reach the matching
  // call that turns it on again.
  FViewport->setUpdatesEnabled(false);
  FRowWidth = ContentWidth(FViewport->width());
  uint64_t ensureMs = 0, fillMs = 0, relayoutMs = 0;
  const int count = LineCount();
  if (count > 0) {
    uint64_t t = GetTickCount64();
    EnsureRowPanels(count);
    ensureMs = GetTickCount64() - t;
    t = GetTickCount64();
    for (int i = 0; i < count; ++i) FillRow(FRows[static_cast<size_t>(i)], i);
    fillMs = GetTickCount64() - t;
    t = GetTickCount64();
    Relayout();
    relayoutMs = GetTickCount64() - t;
    RefreshSelection();
  } else {
    // An empty or null list hides the panels but keeps them for the next order. The selected id is
    // left as it is.
    for (TCartRowPanel* r : FRows) r->hide();
    FContentHeight = 0;
    FScrollOffset = 0;
    FRowTops.clear();
    FRowHeights.clear();
  }
  FViewport->setUpdatesEnabled(true);
  if (IsVerboseUiLogEnabled())
    LogLine("[SalesPerf] CartRenderer.SetItems count=" + std::to_string(count) + " ensure=" +
            std::to_string(ensureMs) + " fill=" + std::to_string(fillMs) + " relayout=" +
            std::to_string(relayoutMs) + " all=" + std::to_string(GetTickCount64() - start));
}

// Recomputes every row from the current viewport width and selection, so it also serves after a
// resize. It does not refill texts.
void TCartItemListRenderer::Relayout() {
  if (!FViewport) return;
  FRowWidth = ContentWidth(FViewport->width());
  // The list is borrowed and may have changed length since the panels were made, so only indexes
  // valid in both are used.
  const int count = std::min(LineCount(), static_cast<int>(FRows.size()));
  FRowTops.assign(static_cast<size_t>(count), 0);
  FRowHeights.assign(static_cast<size_t>(count), 0);
  int y = 0;
  for (int i = 0; i < count; ++i) {
    TCartRowPanel* row = FRows[static_cast<size_t>(i)];
    const TCartLine* line = LineAt(i);
    if (!line) continue;
    const bool selected = !FSelectedLineId.empty() && line->LineId == FSelectedLineId;
    const int h = RowHeight(*line, selected, FRowWidth);
    FRowTops[static_cast<size_t>(i)] = y;
    FRowHeights[static_cast<size_t>(i)] = h;
    // Tops are stored in content coordinates and the offset is subtracted only here: a row at 44
    // with an offset of 30 sits at 14.
    row->setGeometry(0, y - FScrollOffset, FRowWidth, h);
    PlaceRowLabels(row, h);
    if (selected) PlaceRowButtons(row, *line);
    y += h;
  }
  // Must be set before clamping, which derives the largest offset from it.
  FContentHeight = y;
  ClampOffsetAndMove();
}

// Rows were just placed with the old offset, so they move only if it was out of range. If content
// shrinks to 550 in a view of 500, an offset of 200 becomes 50.
void TCartItemListRenderer::ClampOffsetAndMove() {
  const int maxOffset = std::max(0, FContentHeight - ViewportHeight());
  const int clamped = std::clamp(FScrollOffset, 0, maxOffset);
  if (clamped == FScrollOffset) return;
  FScrollOffset = clamped;
  for (size_t i = 0; i < FRowTops.size() && i < FRows.size(); ++i)
    FRows[i]->move(0, FRowTops[i] - FScrollOffset);
}

TCartRowPanel* TCartItemListRenderer::RowOfLine(const std::string& lineId) const {
  const int count = std::min(LineCount(), static_cast<int>(FRows.size()));
  for (int i = 0; i < count; ++i) {
    const TCartLine* line = LineAt(i);
    if (line && line->LineId == lineId) return FRows[static_cast<size_t>(i)];
  }
  return nullptr;
}

// ---- selection and the row buttons ----

void TCartItemListRenderer::DetachRowButtons() {
  // Parks the buttons, hidden, on the viewport so that no row owns them.
  if (!FViewport) return;
  for (TAppTileButton* b : RowButtons()) {
    b->hide();
    if (b->parentWidget() != FViewport) b->setParent(FViewport);
  }
}

// Expects row heights to be laid out for the current selection already, since the buttons are
// placed from the row's bottom edge.
void TCartItemListRenderer::RefreshSelection() {
  DetachRowButtons();
  const int count = std::min(LineCount(), static_cast<int>(FRows.size()));
  for (int i = 0; i < count; ++i) {
    const TCartLine* line = LineAt(i);
    TCartRowPanel* row = FRows[static_cast<size_t>(i)];
    const bool selected = line && !FSelectedLineId.empty() && line->LineId == FSelectedLineId;
    row->SetColor(selected ? FColors.Selected : FColors.Row);
    if (selected) {
      // The icon shows what a tap will do: a line already marked as takeout gets the icon for
      // taking the mark off.
      FTakeout->SetImageIndex(line->IsTakeaway ? kIconBagOff : kIconBag);
      RefreshTakeoutHint();
      PlaceRowButtons(row, *line);
    }
  }
}

void TCartItemListRenderer::RefreshTakeoutHint() {
  const TCartLine* selected = nullptr;
  for (int i = 0; i < LineCount(); ++i)
    if (LineAt(i) && LineAt(i)->LineId == FSelectedLineId) selected = LineAt(i);
  // With nothing selected the hint falls back to the plain takeout text.
  const bool takeaway = selected && selected->IsTakeaway;
  FTakeout->SetHint(ToQ(takeaway ? UiText("포장 해제", "Remove takeout") : UiText("포장", "Takeout")));
}

void TCartItemListRenderer::PlaceRowButtons(TCartRowPanel* row, const TCartLine& line) {
  const int h = row->height();
  const int y = h - 42;
  // In a 300 row the five slots start at 102, 140, 178, 216 and 254, so the last button ends at
  // 288, level with the price column. Remove stands apart at the left.
  int x = FRowWidth - 198;
  // Without a callback, options count as not editable.
  const bool canEdit = OnCanEditOptions ? OnCanEditOptions(line.MenuId) : false;
  auto put = [&](TAppTileButton* b, int left) {
    // Changing the parent hides a widget in Qt, so show must come after it; raise then puts the
    // button above the row's labels.
    if (b->parentWidget() != row) b->setParent(row);
    b->setGeometry(left, y, kButtonSize, kButtonSize);
    b->show();
    b->raise();
  };
  if (canEdit) {
    put(FOptions, x);
  } else {
    FOptions->hide();
  }
  // The step is taken even when the options button is hidden, so the other buttons keep their
  // places.
  x += kButtonStep;
  for (TAppTileButton* b : {FMinus, FPlus, FDiscount, FTakeout}) {
    put(b, x);
    x += kButtonStep;
  }
  put(FRemove, 16);
}

void TCartItemListRenderer::SetRowButtonsEnabled(bool enabled) {
  FButtonsEnabled = enabled;
  for (TAppTileButton* b : {FPlus, FMinus, FOptions, FDiscount, FRemove}) b->setEnabled(enabled);
}

// Does not call OnSelect; only taps do, so the screen can set the selection from code without
// getting an event back.
void TCartItemListRenderer::SetSelectedLineId(const std::string& lineId) {
  if (lineId == FSelectedLineId) return;
  FSelectedLineId = lineId;
  // The old row shrinks and the new one grows by 42, so heights are redone before the buttons are
  // placed and before scrolling reads the row tops.
  if (FItems) Relayout();
  RefreshSelection();
  if (!lineId.empty()) ScrollToLine(lineId);
}

// Scrolls by the least amount that brings the row in. With a view of 400, a row from 380 to 462
// scrolls by 62; a row starting at -30 scrolls by -30. A row already in view stays put, and an
// unknown id does nothing.
void TCartItemListRenderer::ScrollToLine(const std::string& lineId) {
  const std::string id = TrimText(lineId);
  if (!FItems || !FViewport || id.empty()) return;
  const int count = std::min(LineCount(), static_cast<int>(FRowTops.size()));
  for (int i = 0; i < count; ++i) {
    if (!LineAt(i) || LineAt(i)->LineId != id) continue;
    const int top = FRowTops[static_cast<size_t>(i)] - FScrollOffset;
    const int bottom = top + FRowHeights[static_cast<size_t>(i)];
    if (top < 0)
      ScrollBy(top);
    else if (bottom > ViewportHeight())
      ScrollBy(bottom - ViewportHeight());
    return;
  }
}

// A positive delta reveals rows further down. At either end the clamped offset does not change and
// the layout is skipped.
void TCartItemListRenderer::ScrollBy(int delta) {
  if (delta == 0) return;
  const int before = FScrollOffset;
  FScrollOffset = std::clamp(FScrollOffset + delta, 0, std::max(0, FContentHeight - ViewportHeight()));
  if (FScrollOffset != before) Relayout();
}

void TCartItemListRenderer::SetBottomInset(int pixels) {
  pixels = std::max(0, pixels);
  if (pixels == FBottomInset) return;
  FBottomInset = pixels;
  // The inset changes how far the content can scroll, so the offset may need clamping again.
  if (FItems) Relayout();
}

// ---- taps ----

bool TCartItemListRenderer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonRelease) return QObject::eventFilter(watched, event);
  auto* me = static_cast<QMouseEvent*>(event);
  if (me->button() != Qt::LeftButton) return QObject::eventFilter(watched, event);
  auto* w = qobject_cast<QWidget*>(watched);
  // A release outside the widget means the finger or pointer slid off, and that does not count as
  // a tap.
  if (!w || !w->rect().contains(me->position().toPoint())) return QObject::eventFilter(watched, event);
  if (w == FViewport) {
    TapViewport();
    return true;
  }
  // A tap may land on a label, so the parents are climbed until the row is found. Returning true
  // consumes the event.
  for (QWidget* p = w; p && p != FViewport; p = p->parentWidget()) {
    if (auto* row = qobject_cast<TCartRowPanel*>(p)) {
      TapRow(row->LineIndex);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void TCartItemListRenderer::TapRow(int index) {
  const TCartLine* line = LineAt(index);
  if (!line) return;
  // Copied because the OnSelect handler may replace the list, which could free the line. OnSelect
  // is called even if this row was already selected.
  const std::string id = line->LineId;
  SetSelectedLineId(id);
  if (OnSelect) OnSelect(id);
}

// A tap beside the rows clears the selection and reports an empty id; with nothing selected no
// event is sent.
void TCartItemListRenderer::TapViewport() {
  if (FSelectedLineId.empty()) return;
  SetSelectedLineId(std::string());
  if (OnSelect) OnSelect(std::string());
}

void TCartItemListRenderer::ButtonTapped(TAppTileButton* button) {
  if (FSelectedLineId.empty()) return;
  // A copy, so the id stays valid if a handler changes the selection during the call.
  const std::string id = FSelectedLineId;
  const TCartLine* line = nullptr;
  for (int i = 0; i < LineCount(); ++i)
    if (LineAt(i) && LineAt(i)->LineId == id) line = LineAt(i);
  // The selected id can outlast its line after a refresh; such a tap is ignored.
  if (!line) return;
  // Sends the wanted quantity, not a difference: from 2, plus sends 3 and minus sends 1. At 1,
  // minus does nothing.
  if (button == FPlus) {
    if (OnQuantityChange) OnQuantityChange(id, line->Quantity + 1);
  } else if (button == FMinus) {
    // Removal goes through the remove button.
    if (line->Quantity > 1 && OnQuantityChange) OnQuantityChange(id, line->Quantity - 1);
  } else if (button == FOptions) {
    if (OnEditOptions) OnEditOptions(id);
  } else if (button == FDiscount) {
    if (OnDiscount) OnDiscount(id);
  } else if (button == FTakeout) {
    if (OnToggleTakeout) OnToggleTakeout(id);
  } else if (button == FRemove) {
    if (OnRemove) OnRemove(id);
  }
}

}  // namespace varnel
