/*
 * Lets the user choose how many of each line of a table order move to another table, and returns
 * the chosen item ids, quantities and total amount. Execute sizes the dialog, builds one row per
 * line, lays everything out and waits for the result. Taps, ticks and the plus and minus buttons
 * all end in SetRowQuantity, which limits the number, restyles the row and refreshes the summary.
 * Amounts come from SplitCartLine, which can refuse a quantity; a refusal is shown in the summary
 * and stops the OK button. Layout and scrolling share FOffset, kept between 0 and MaxScrollOffset.
 */
#include "tables/screens/untTableSplitDialog.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

#include "core/MessageBoxCompat.h"
#include "core/PlatformCompat.h"
#include "core/StrUtils.h"
#include "data/SalesTypes.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

// These sizes are for 96 pixels per inch and go through S() before they reach a geometry.
constexpr int kWidth = 600;
constexpr int kSide = 16;
constexpr int kHeaderTop = 44;
constexpr int kHeaderHeight = 26;
constexpr int kRowHeight = 56;
constexpr int kRowGap = 6;
// Distance from the top of one row to the top of the next, 56 + 6 = 62. It is also the scroll
// step.
constexpr int kRowStep = kRowHeight + kRowGap;
constexpr int kFooterHeight = 112;
constexpr int kScrollButton = 38;
constexpr int kGeneralChevronUp = 17;
constexpr int kGeneralChevronDown = 18;

struct TPalette {
  TColor Background, Row, SelectedRow, RowBorder, Text, Muted;
  int RowBorderWidth;
};

// Read afresh on each call, so a row restyled after a theme change takes the new colours; labels
// keep the colour they were created with.
TPalette Palette() {
  if (IsScoreboardTheme()) return {0x363CB0, 0x464CC4, 0x5A60CA, 0x464CC4, 0xFFFFFF, 0xD4D6F6, 1};
  if (IsStorybookTheme()) return {0xEDE6D8, 0xFFFDF8, 0xFFF0B8, 0x2E2620, 0x1C1714, 0x5E554D, 2};
  return {0xF8F8F8, 0xFFFFFF, 0xF0F5FF, 0xCBD5E1, 0x1F2937, 0x6B7280, 1};
}

void SetTextColor(QLabel* label, TColor color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ToQColor(color));
  label->setPalette(pal);
}

// The label belongs to its parent, so no caller deletes it.
QLabel* NewLabel(QWidget* parent, int points, bool bold, TColor color, Qt::Alignment align) {
  auto* l = new QLabel(parent);
  SetUiFont(l, points, bold);
  SetTextColor(l, color);
  l->setAlignment(align);
  l->setAttribute(Qt::WA_TranslucentBackground);
  DisableLabelAccelChar(l);
  return l;
}

// The scoreboard theme gives the main action its secondary style and the other buttons its primary
// one, which the plus and minus buttons in the rows use as well.
void StyleFooterButton(TAppTileButton* b, bool primary) {
  SetUiFont(b, 11, true);
  b->SetCornerRadius(12);
  b->setCursor(Qt::PointingHandCursor);
  if (primary)
    ApplyThemedStyle(b, ApplyScoreboardSecondaryStyle, ApplyStorybookPrimaryStyle, kClassicPrimaryButton);
  else
    ApplyThemedStyle(b, ApplyScoreboardPrimaryStyle, ApplyStorybookNormalStyle, kClassicNormalButton);
}

}  // namespace

TfrmTableSplitDialog::TfrmTableSplitDialog(QWidget* owner) : TAppForm(owner) {
  setObjectName("frmTableSplitDialog");
  SetCaption(QStringLiteral("Table Split"));
  SetColor(Palette().Background);
  setFont(MakeUiFont(10, false));
  SetPosition(TFormPosition::MainFormCenter);
  BuildControls();
}

TfrmTableSplitDialog::~TfrmTableSplitDialog() = default;

int TfrmTableSplitDialog::S(int n) const {
  // Scales to the form's resolution: at 144 the row step of 62 becomes 93. Without a usable
  // resolution the number stays as it is.
  const int ppi = PixelsPerInch();
  return ppi > 0 ? CompatMulDiv(n, ppi, 96) : n;
}

// Creates the fixed controls once, without sizes or most texts: Execute sets the texts on every
// run, so they follow the current language, and LayoutDialog sets the geometry.
void TfrmTableSplitDialog::BuildControls() {
  EnsureUiAssets();
  const TPalette pal = Palette();
  FSubtitle = NewLabel(this, 10, true, pal.Text, Qt::AlignLeft | Qt::AlignVCenter);
  FSource = NewLabel(this, 10, false, pal.Muted, Qt::AlignRight | Qt::AlignVCenter);
  FHeader = NewNamedPanel(this, "pnlColumns", pal.Background);
  FHeadItem = NewLabel(FHeader, 9, true, pal.Muted, Qt::AlignLeft | Qt::AlignVCenter);
  FHeadOrdered = NewLabel(FHeader, 9, true, pal.Muted, Qt::AlignCenter);
  FHeadQty = NewLabel(FHeader, 9, true, pal.Muted, Qt::AlignCenter);
  FHeadAmount = NewLabel(FHeader, 9, true, pal.Muted, Qt::AlignRight | Qt::AlignVCenter);
  FList = NewNamedPanel(this, "pnlRows", pal.Background);
  FListInner = new QWidget(FList);
  // The list and the form are both watched, so the wheel also scrolls when the pointer is beside
  // the rows.
  FList->installEventFilter(this);
  this->installEventFilter(this);
  FFooter = NewNamedPanel(this, "pnlFooter", pal.Background);
  FSelectAll = NewNamed<TAppTileButton>(FFooter, "btnSelectAll");
  FClear = NewNamed<TAppTileButton>(FFooter, "btnClear");
  FOk = NewNamed<TAppTileButton>(FFooter, "btnOk");
  FCancel = NewNamed<TAppTileButton>(FFooter, "btnCancel");
  StyleFooterButton(FSelectAll, false);
  StyleFooterButton(FClear, false);
  StyleFooterButton(FCancel, false);
  StyleFooterButton(FOk, true);
  FSummary = NewLabel(FFooter, 10, true, pal.Text, Qt::AlignLeft | Qt::AlignVCenter);
  FSelectAll->OnClick = [this](TAppBaseButton*) { SelectAllClick(); };
  FClear->OnClick = [this](TAppBaseButton*) { ClearClick(); };
  FOk->OnClick = [this](TAppBaseButton*) { btnOkClick(); };
  FCancel->OnClick = [this](TAppBaseButton*) { btnCancelClick(); };
  FUp = NewNamed<TAppTileButton>(this, "btnScrollUp");
  FDown = NewNamed<TAppTileButton>(this, "btnScrollDown");
  for (auto [b, icon] : {std::pair{FUp, kGeneralChevronUp}, std::pair{FDown, kGeneralChevronDown}}) {
    StyleFooterButton(b, false);
    b->SetCornerRadius(kScrollButton / 2);
    b->SetImages(UiAssets().DarkIcons);
    b->SetImageIndex(icon);
    b->SetIconSpacing(0);
    b->hide();
  }
  FUp->OnClick = [this](TAppBaseButton*) { ScrollUpClick(); };
  FDown->OnClick = [this](TAppBaseButton*) { ScrollDownClick(); };
  // The form's cancel action goes to this button, so it ends the same way as a click on it.
  SetCancelControl(FCancel);
}

// The net amount of the part that would move, or 0 when nothing moves or the line cannot be
// divided at this quantity. A 0 is therefore no proof that the split works; RowSplits answers
// that.
int64_t TfrmTableSplitDialog::RowAmount(const TTableOrderLineSnapshot& line, int32_t quantity) {
  if (quantity <= 0) return 0;
  TCartLine moved, staying;
  if (!SplitCartLine(CartLineOf(line), quantity, moved, staying)) return 0;
  return moved.NetLineAmount();
}

// Runs the same split as RowAmount and drops both parts, so the check and the amount cannot
// disagree.
bool TfrmTableSplitDialog::RowSplits(const TTableOrderLineSnapshot& line, int32_t quantity) {
  TCartLine moved, staying;
  return SplitCartLine(CartLineOf(line), quantity, moved, staying);
}

// Names the first row whose chosen quantity cannot be split, or returns an empty string when all
// can. Rows with nothing chosen are not tested.
std::string TfrmTableSplitDialog::SplitRefusal() const {
  for (const TRow& r : FRows)
    if (r.Chosen > 0 && !RowSplits(r.Line, r.Chosen)) return r.MenuName + ": " + UiTextSplitBreaksLineDiscount();
  return {};
}

bool TfrmTableSplitDialog::Execute(QWidget* owner, const std::string& sourceTableName,
                                   const std::vector<TTableOrderLineSnapshot>& lines,
                                   std::vector<TSplitItemInput>& items, int32_t& movingAmount) {
  // Cleared before anything can fail, so a false result leaves the caller with no items and an
  // amount of 0.
  items.clear();
  movingAmount = 0;
  if (lines.empty()) return false;
  // Adopts the owner's window only if the dialog has no parent yet. The flags are passed along
  // because setParent without them would reset the window flags.
  if (owner && owner->window() != this && !parentWidget()) setParent(owner->window(), windowFlags());
  SetCaption(ToQ(UiText("테이블 분리", "Split Table")));
  FSubtitle->setText(ToQ(UiText("1. 옮길 메뉴 선택  →  2. 받을 테이블 선택",
                                "1. Choose items  →  2. Choose the receiving table")));
  // As the table's card names it: "7" is "Table 7", "Table 3" stays "Table 3".
  FSource->setText(ToQ(UiTextTableShownName(sourceTableName)));
  FHeadItem->setText(ToQ(UiText("메뉴", "Item")));
  FHeadOrdered->setText(ToQ(UiText("주문", "Ordered")));
  FHeadQty->setText(ToQ(UiText("옮길 수량", "Qty to move")));
  FHeadAmount->setText(ToQ(UiText("금액", "Amount")));
  FSelectAll->SetCaption(ToQ(UiText("전체 선택", "Select all")));
  FClear->SetCaption(ToQ(UiText("선택 해제", "Clear")));
  FCancel->SetCaption(ToQ(UiText("취소", "Cancel")));
  FOk->SetCaption(ToQ(UiText("다음: 테이블 선택", "Next: choose table")));

  int available = CompatGetSystemMetrics(17) - S(84);
  QWidget* mainForm = ApplicationMainForm();
  if (mainForm && mainForm->isVisible()) available = std::min(available, mainForm->height() - S(84));
  const int rows = static_cast<int>(lines.size());
  // Three rows ask for 44 + 26 + 186 + 8 + 112 = 376 before scaling, two rows for 314, which the
  // next line raises to 360.
  const int wanted = S(kHeaderTop + kHeaderHeight + rows * kRowStep + 8 + kFooterHeight);
  // The upper bound is itself at least S(360), because std::clamp needs a lower bound no greater
  // than the upper one. On a very low screen the dialog keeps that minimum.
  const int height = std::clamp(wanted, S(360), std::max(S(360), available));
  resize(S(kWidth), height);
  // Rows come before the layout, since the layout needs their count to decide whether the scroll
  // buttons take up width.
  BuildRows(lines);
  LayoutDialog();
  RefreshSummary();
  const int result = ShowInPopupHost(this);
  if (result != mrOk) return false;
  for (const TRow& r : FRows)
    if (r.Chosen > 0) items.push_back(TSplitItemInput{r.ItemId, r.Chosen});
  if (items.empty()) return false;
  // The sum is 64-bit and the result 32-bit, so a value out of range stops at the limit instead of
  // wrapping.
  movingAmount = static_cast<int32_t>(std::clamp<int64_t>(MovingAmount(), INT32_MIN, INT32_MAX));
  return true;
}

void TfrmTableSplitDialog::BuildRows(const std::vector<TTableOrderLineSnapshot>& lines) {
  const TPalette pal = Palette();
  // Deleting the panel also deletes the labels and buttons inside it. This makes the dialog
  // reusable: a second Execute starts without the old rows.
  for (TRow& r : FRows) delete r.Panel;
  FRows.clear();
  FRows.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const TTableOrderLineSnapshot& line = lines[i];
    TRow row;
    row.ItemId = line.TableOrderItemId;
    // The line's whole quantity, shown in the ordered column and used as the upper limit for
    // Chosen.
    row.Unpaid = line.Quantity;
    row.MenuName = line.MenuName;
    // A copy of the line, so later amount checks do not depend on the caller's vector.
    row.Line = line;
    row.Panel = new TAppRoundPanel(FListInner);
    row.Panel->SetCornerRadius(10);
    row.Panel->SetBorderColor(pal.RowBorder);
    row.Panel->SetBorderWidth(pal.RowBorderWidth);
    row.Panel->setCursor(Qt::PointingHandCursor);
    row.Panel->installEventFilter(this);
    row.Check = new TAppCheckMark(row.Panel);
    row.Name = NewLabel(row.Panel, 10, true, pal.Text, Qt::AlignLeft | Qt::AlignVCenter);
    row.Options = NewLabel(row.Panel, 8, false, pal.Muted, Qt::AlignLeft | Qt::AlignVCenter);
    row.Ordered = NewLabel(row.Panel, 10, false, pal.Muted, Qt::AlignCenter);
    row.Quantity = NewLabel(row.Panel, 12, true, pal.Text, Qt::AlignCenter);
    row.Amount = NewLabel(row.Panel, 10, true, pal.Text, Qt::AlignRight | Qt::AlignVCenter);
    SetLabelFitted(row.Amount, 7);
    // Labels cover most of the panel, so each one is watched too; otherwise taps and wheel turns
    // on the text would depend on how the label passes events up.
    for (QLabel* l : {row.Name, row.Options, row.Ordered, row.Quantity, row.Amount}) l->installEventFilter(this);
    row.Minus = new TAppTileButton(row.Panel);
    row.Plus = new TAppTileButton(row.Panel);
    for (TAppTileButton* b : {row.Minus, row.Plus}) {
      b->SetCornerRadius(kScrollButton / 2);
      b->setCursor(Qt::PointingHandCursor);
      if (IsScoreboardTheme())
        ApplyScoreboardPrimaryStyle(b);
      else if (IsStorybookTheme())
        ApplyStorybookNormalStyle(b);
      else {
        b->SetBaseColor(0xFFFFFF);
        b->SetHoverColor(0xF3F4F6);
        b->SetPressedColor(0xE5E7EB);
        b->SetBorderColor(0xCBD5E1);
      }
    }
    SetRemoveIcon(row.Minus, 2, true, 0);
    SetAddIcon(row.Plus, 2, true, 0);
    std::vector<std::string> names;
    for (const TTableOrderLineOptionSnapshot& o : line.Options)
      if (!IsBlank(o.OptionItemName)) names.push_back(o.OptionItemName);
    std::string options;
    for (const std::string& n : names) options += (options.empty() ? "" : ", ") + n;
    row.Options->setText(ToQ("+ " + options));
    // Set before the first layout, because LayoutRows reads this visibility to place the name on
    // one line or two.
    row.Options->setVisible(!names.empty());
    row.Ordered->setText(QString::number(row.Unpaid));
    // The handlers keep the index, not the address of the local row, which is gone after this
    // pass. Deleting or reordering single rows would make the indices wrong.
    const int index = static_cast<int>(i);
    row.Minus->OnClick = [this, index](TAppBaseButton*) { SetRowQuantity(index, RowQuantity(index) - 1); };
    row.Plus->OnClick = [this, index](TAppBaseButton*) { SetRowQuantity(index, RowQuantity(index) + 1); };
    row.Check->OnClick = [this, index](TAppBaseButton* b) {
      // The mark has already changed when the click arrives, so its new state decides: ticked
      // takes the whole quantity, unticked takes none.
      const bool ticked = static_cast<TAppCheckMark*>(b)->Checked();
      SetRowQuantity(index, ticked ? FRows[static_cast<size_t>(index)].Unpaid : 0);
    };
    FRows.push_back(row);
    // A child added to a parent that is already visible stays hidden until it is shown.
    row.Panel->show();
  }
  // Runs only after all rows are stored, because each call refreshes a summary that reads the
  // whole list. It fills in the first texts, colours and button states.
  for (int i = 0; i < RowCount(); ++i) SetRowQuantity(i, 0);
  FOffset = 0;
}

// The one place that changes a row's Chosen after it is built, so text, colours, buttons and
// summary stay in step. An index outside the list does nothing.
void TfrmTableSplitDialog::SetRowQuantity(int index, int32_t quantity) {
  if (index < 0 || index >= RowCount()) return;
  TRow& row = FRows[static_cast<size_t>(index)];
  // For a line of 3, a request for 4 gives 3 and one for -1 gives 0. The inner max keeps the
  // bounds in order should the quantity be negative.
  row.Chosen = std::clamp(quantity, 0, std::max(0, row.Unpaid));
  row.Quantity->setText(QString::number(row.Chosen));
  // A quantity the line's discount cannot be divided at has no amount to show.
  row.Amount->setText(row.Chosen == 0 || !RowSplits(row.Line, row.Chosen)
                          ? QStringLiteral("\u2013")
                          : ToQ(FormatMoney(RowAmount(row.Line, row.Chosen))));
  StyleRow(row);
  RefreshSummary();
}

// Switches between none and all. From a partial choice it clears: with 2 of 5 chosen a tap gives
// 0, and the next tap gives 5.
void TfrmTableSplitDialog::RowTap(int index) {
  if (index < 0 || index >= RowCount()) return;
  const TRow& row = FRows[static_cast<size_t>(index)];
  SetRowQuantity(index, row.Chosen == 0 ? row.Unpaid : 0);
}

void TfrmTableSplitDialog::StyleRow(TRow& row) {
  const TPalette pal = Palette();
  const bool chosen = row.Chosen > 0;
  const TColor back = chosen ? pal.SelectedRow : pal.Row;
  row.Panel->SetColor(back);
  // Any quantity above 0 ticks the mark, so a row changed with plus or minus shows the same state
  // as one that was ticked.
  row.Check->SetChecked(chosen);
  // All button colours match the row, so only the mark itself is seen, also under the pointer.
  row.Check->SetBaseColor(back);
  row.Check->SetHoverColor(back);
  row.Check->SetPressedColor(back);
  row.Check->SetBorderColor(back);
  if (IsStorybookTheme()) {
    row.Check->SetMarkBorder(0x2E2620);
    row.Check->SetMarkFill(0xFFFDF8);
  } else if (IsScoreboardTheme()) {
    row.Check->SetMarkBorder(0xD4D6F6);
    row.Check->SetMarkFill(0x16808C);
    row.Check->SetMarkGlyph(0xFFFFFF);
  }
  row.Check->update();
  // Minus stops at 0 and plus at the full quantity. A line of quantity 0 has both disabled.
  row.Minus->SetEnabled(row.Chosen > 0);
  row.Plus->SetEnabled(row.Chosen < row.Unpaid);
}

// A chosen row that cannot be split adds 0, so the sum is complete only while SplitRefusal is
// empty.
int64_t TfrmTableSplitDialog::MovingAmount() const {
  int64_t sum = 0;
  for (const TRow& r : FRows)
    if (r.Chosen > 0) sum += RowAmount(r.Line, r.Chosen);
  return sum;
}

// Recomputes everything from the rows instead of adjusting a running total, so it can be called
// after any change and in any order.
void TfrmTableSplitDialog::RefreshSummary() {
  int64_t total = 0;
  bool any = false;
  for (const TRow& r : FRows) {
    total += RowAmount(r.Line, r.Unpaid);
    any = any || r.Chosen > 0;
  }
  const int64_t moving = MovingAmount();
  const std::string refusal = SplitRefusal();
  // A refusal replaces the amounts, which would lack that row. Otherwise, with 15,000 in all and
  // 5,000 moving, the label shows 10,000 staying; a negative remainder shows as 0.
  FSummary->setText(ToQ(!refusal.empty() ? refusal
                                         : UiTextFormat("옮길 금액 %s · 남는 금액 %s", "Moving %s · Staying %s",
                                                        {FormatMoney(moving),
                                                         FormatMoney(std::max<int64_t>(0, total - moving))})));
  // Depends only on something being chosen, so OK can still be pressed during a refusal;
  // btnOkClick then explains it.
  FOk->SetEnabled(any);
  FClear->SetEnabled(any);
}

void TfrmTableSplitDialog::SelectAllClick() {
  for (int i = 0; i < RowCount(); ++i) SetRowQuantity(i, FRows[static_cast<size_t>(i)].Unpaid);
}

void TfrmTableSplitDialog::ClearClick() {
  for (int i = 0; i < RowCount(); ++i) SetRowQuantity(i, 0);
}

void TfrmTableSplitDialog::btnCancelClick() { SetModalResult(mrCancel); }

void TfrmTableSplitDialog::btnOkClick() {
  const bool any = std::any_of(FRows.begin(), FRows.end(), [](const TRow& r) { return r.Chosen > 0; });
  if (!any) {
    AppMessageBox(nullptr, UiText("옮길 품목을 하나 이상 선택해 주세요.", "Select at least one item to move."),
                  UiText("알림", "Notice"), MB_OK | MB_ICONWARNING);
    return;
  }
  // Checked again here because the button stays enabled during a refusal. The dialog remains open
  // with the choice intact.
  const std::string refusal = SplitRefusal();
  if (!refusal.empty()) {
    AppMessageBox(nullptr, refusal, UiText("알림", "Notice"), MB_OK | MB_ICONWARNING);
    return;
  }
  SetModalResult(mrOk);
}

int TfrmTableSplitDialog::MaxScrollOffset() const {
  // Five rows take 5 * 62 - 6 = 304 before scaling, since no gap follows the last one. With no
  // rows the result is negative, and the max below turns it into 0.
  const int total = RowCount() * S(kRowStep) - S(kRowGap);
  return std::max(0, total - FList->height());
}

// Wheel and buttons both come through here, so callers may pass any offset and leave the limits to
// this method.
void TfrmTableSplitDialog::ScrollTo(int offset) {
  FOffset = std::clamp(offset, 0, MaxScrollOffset());
  LayoutRows();
}

void TfrmTableSplitDialog::ScrollUpClick() {
  const int step = S(kRowStep);
  // Goes to the nearest row edge above. With a step of 62, offset 100 goes to 62; offset 62 goes
  // to 0 because 1 is taken off before the division.
  ScrollTo(FOffset <= 0 ? 0 : ((FOffset - 1) / step) * step);
}

void TfrmTableSplitDialog::ScrollDownClick() {
  const int step = S(kRowStep);
  // Goes to the next row edge below: with a step of 62, both 62 and 100 go to 124. Near the end
  // ScrollTo cuts the target to the maximum, which may lie between two edges.
  ScrollTo((FOffset / step + 1) * step);
}

void TfrmTableSplitDialog::resizeEvent(QResizeEvent* event) {
  TAppForm::resizeEvent(event);
  LayoutDialog();
}

bool TfrmTableSplitDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // Moves one row step per wheel event from the current offset, without snapping to a row edge
    // as the buttons do.
    ScrollTo(FOffset + (wheel->angleDelta().y() > 0 ? -S(kRowStep) : S(kRowStep)));
    // Taking the event stops it from reaching a watched parent, where the same turn would scroll
    // again.
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    for (int i = 0; i < RowCount(); ++i) {
      const TRow& r = FRows[static_cast<size_t>(i)];
      if (watched == r.Panel || watched == r.Name || watched == r.Options || watched == r.Ordered ||
          watched == r.Quantity || watched == r.Amount) {
        // A release on a disabled plus or minus reaches the row: not a row tap.
        const QPoint at = static_cast<QWidget*>(watched)->mapTo(r.Panel, static_cast<QMouseEvent*>(event)->position().toPoint());
        // The point is mapped from the label to the panel first, because childAt expects panel
        // coordinates. Returning false leaves the event to its normal handling.
        if (qobject_cast<TAppBaseButton*>(r.Panel->childAt(at))) return false;
        RowTap(i);
        // Taken here so that a release on a label does not go on to the panel, which is watched as
        // well: a second tap would undo the first.
        return true;
      }
    }
  }
  return TAppForm::eventFilter(watched, event);
}

void TfrmTableSplitDialog::LayoutDialog() {
  // A resize can only be laid out once the controls exist.
  if (!FFooter) return;
  const int w = width(), h = height();
  FSubtitle->setGeometry(S(kSide), 0, w - 2 * S(kSide) - S(160), S(kHeaderTop));
  FSource->setGeometry(w - S(kSide) - S(160), 0, S(160), S(kHeaderTop));
  FFooter->setGeometry(0, h - S(kFooterHeight), w, S(kFooterHeight));
  const int listTop = S(kHeaderTop + kHeaderHeight);
  const int listHeight = std::max(0, h - S(kFooterHeight) - S(8) - listTop);
  const int total = RowCount() * S(kRowStep) - S(kRowGap);
  const bool scroll = total > listHeight;
  // The scroll buttons need a strip of 48 beside the list. At a width of 600 the list is 568 wide
  // without them and 520 with them.
  const int listWidth = w - 2 * S(kSide) - (scroll ? S(kScrollButton + 10) : 0);
  FList->setGeometry(S(kSide), listTop, listWidth, listHeight);
  FHeader->setGeometry(S(kSide), S(kHeaderTop), listWidth, S(kHeaderHeight));
  // Column headers over the row controls (same right-to-left layout).
  const int amountLeft = listWidth - S(12) - S(96);
  // Columns are set from the right edge, so only the name column takes up a change in width. For a
  // list of 568, amount starts at 460, plus at 412, minus at 340 and ordered at 282. LayoutRows
  // repeats these sums, so both must change together.
  const int plusLeft = amountLeft - S(10) - S(kScrollButton);
  const int minusLeft = plusLeft - S(34) - S(kScrollButton);
  const int orderedLeft = minusLeft - S(10) - S(48);
  FHeadItem->setGeometry(S(8 + 40 + 4), 0, std::max(S(40), orderedLeft - S(10) - S(52)), S(kHeaderHeight));
  FHeadOrdered->setGeometry(orderedLeft, 0, S(48), S(kHeaderHeight));
  // Spans minus button, number and plus button, 38 + 34 + 38 = 110, so the heading is centred over
  // the three.
  FHeadQty->setGeometry(minusLeft, 0, plusLeft + S(kScrollButton) - minusLeft, S(kHeaderHeight));
  FHeadAmount->setGeometry(amountLeft, 0, S(96), S(kHeaderHeight));
  FUp->setVisible(scroll);
  FDown->setVisible(scroll);
  if (scroll) {
    // QRect::right() is the last pixel inside the rectangle, hence the 1 added to get the true
    // edge.
    const int x = FList->geometry().right() + 1 + S(10);
    const int cy = listTop + listHeight / 2;
    FUp->setGeometry(x, cy - S(5) - S(kScrollButton), S(kScrollButton), S(kScrollButton));
    FDown->setGeometry(x, cy + S(5), S(kScrollButton), S(kScrollButton));
  }
  FSelectAll->setGeometry(S(16), S(12), S(104), S(36));
  FClear->setGeometry(S(16 + 112), S(12), S(104), S(36));
  FOk->setGeometry(w - S(16) - S(180), S(kFooterHeight) - S(12) - S(44), S(180), S(44));
  FCancel->setGeometry(FOk->x() - S(10) - S(110), FOk->y(), S(110), S(44));
  FSummary->setGeometry(S(16 + 224), S(12), std::max(0, w - S(16) - S(16 + 224)), S(36));
  // A taller list lowers the maximum, so an offset that was valid before the resize may now be too
  // large.
  FOffset = std::clamp(FOffset, 0, MaxScrollOffset());
  LayoutRows();
}

void TfrmTableSplitDialog::LayoutRows() {
  const int lw = FList->width();
  // Scrolling moves this inner widget up inside the list, which clips it; the rows keep their
  // places within it.
  FListInner->setGeometry(0, -FOffset, lw, std::max(FList->height(), RowCount() * S(kRowStep)));
  for (int i = 0; i < RowCount(); ++i) {
    TRow& r = FRows[static_cast<size_t>(i)];
    r.Panel->setGeometry(0, i * S(kRowStep), lw, S(kRowHeight));
    const int h = S(kRowHeight);
    const int amountLeft = lw - S(12) - S(96);
    r.Amount->setGeometry(amountLeft, 0, S(96), h);
    const int plusLeft = amountLeft - S(10) - S(kScrollButton);
    r.Plus->setGeometry(plusLeft, (h - S(kScrollButton)) / 2, S(kScrollButton), S(kScrollButton));
    const int qtyLeft = plusLeft - S(34);
    r.Quantity->setGeometry(qtyLeft, 0, S(34), h);
    const int minusLeft = qtyLeft - S(kScrollButton);
    r.Minus->setGeometry(minusLeft, (h - S(kScrollButton)) / 2, S(kScrollButton), S(kScrollButton));
    const int orderedLeft = minusLeft - S(10) - S(48);
    r.Ordered->setGeometry(orderedLeft, 0, S(48), h);
    r.Check->setGeometry(S(8), (h - S(40)) / 2, S(40), S(40));
    const int nameLeft = S(8 + 40 + 4);
    const int nameWidth = std::max(S(40), orderedLeft - S(10) - nameLeft);
    // isVisibleTo asks whether the label would show if its panel did, so the answer is right even
    // before the dialog is on screen, when isVisible would be false.
    const bool options = r.Options->isVisibleTo(r.Panel);
    if (options) {
      r.Name->setGeometry(nameLeft, S(8), nameWidth, S(22));
      r.Options->setGeometry(nameLeft, S(30), nameWidth, S(18));
    } else {
      r.Name->setGeometry(nameLeft, 0, nameWidth, h);
    }
    const QFont f = r.Name->font();
    // Shortened from the stored full name, not from the label, so a name cut for a narrow list
    // comes back when the list gets wider.
    r.Name->setText(EllipsizeText(&f, ToQ(r.MenuName), nameWidth));
  }
  // Set after every layout or scroll, so each button is disabled at its own end of the list; both
  // are when nothing can scroll.
  FUp->SetEnabled(FOffset > 0);
  FDown->SetEnabled(FOffset < MaxScrollOffset());
}

}  // namespace varnel
