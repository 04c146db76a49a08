/*
 * Builds two fixed-layout forms and runs them over a record that the caller owns. Each Execute
 * fills the fields from the record, waits in RunHosted and writes back only after confirmation, so
 * a cancelled dialog leaves the record as it was. Validate holds the field checks, and the
 * write-back relies on them having passed. The table form also changes its shape before it is
 * shown: a new table loses the sort order field, and a known grid adds size boxes.
 */
#include "tables/screens/untTableEditDialogs.h"

#include <algorithm>
#include <climits>
#include <initializer_list>

#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "tables/TableGridLayoutService.h"
#include "ui/ControlCompat.h"

namespace varnel {

namespace {

// The width adds up as 24 + 180 + 12 + 180 + 24 = 420, so the button pair ends at 396, level with
// the 372-wide fields that start at 24.
constexpr int kWidth = 420;
constexpr int kButtonWidth = 180;

void PlaceButtonPair(TAppTileButton* cancel, TAppTileButton* ok, int top) {
  cancel->setGeometry(24, top, kButtonWidth, 40);
  ok->setGeometry(216, top, kButtonWidth, 40);
}

QLabel* Times(QWidget* parent, int left, int top) {
  auto* l = new QLabel(QStringLiteral("x"), parent);
  l->setGeometry(left, top, 12, 17);
  return l;
}

// The captions over the fields are bold.
void Embolden(std::initializer_list<QLabel*> labels) {
  for (QLabel* l : labels) {
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
  }
}

// Both ends are included, so a box's index plus from is its value. The Execute methods convert
// with exactly that rule.
void FillNumbers(QComboBox* combo, int from, int to) {
  combo->clear();
  for (int n = from; n <= to; ++n) combo->addItem(QString::number(n));
}

}  // namespace

// The digits are read into 64 bits first, so 2147483648 is seen as too large and refused instead
// of wrapping. On failure value keeps what it held.
bool TryParseSortOrder(const std::string& text, int32_t& value) {
  int64_t v = 0;
  if (!TryParseDigits(text, 18, v) || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// The grid block makes this form 88 higher than the plain table form: its buttons sit at 244
// instead of 156, with 16 left below them in both.
TfrmTableLayoutEditDialog::TfrmTableLayoutEditDialog(QWidget* owner)
    : TMenuDialogForm(owner, "frmTableLayoutEditDialog", kWidth, 212 + 88) {
  lblName = NewLabel("lblName", 24, 20, 372);
  edtName = NewEdit("edtName", 24, 42, 372);
  lblSortOrder = NewLabel("lblSortOrder", 24, 84, 372);
  edtSortOrder = NewEdit("edtSortOrder", 24, 106, 180, "10");
  lblGrid = NewLabel("lblGrid", 24, 148, 372, 17);
  cboColumns = NewCombo("cboColumns", 24, 170, 80);
  FillNumbers(cboColumns, TTableGridLayout::kMinColumns, TTableGridLayout::kMaxColumns);
  Times(this, 24 + 90, 174);
  cboRows = NewCombo("cboRows", 24 + 90 + 22, 170, 80);
  FillNumbers(cboRows, TTableGridLayout::kMinRows, TTableGridLayout::kMaxRows);
  lblGridHint = NewLabel("lblGridHint", 24, 204, 372, 32);
  lblGridHint->setWordWrap(true);
  QPalette p = lblGridHint->palette();
  p.setColor(QPalette::WindowText, ToQColor(0x6B7280));
  lblGridHint->setPalette(p);
  Embolden({lblName, lblSortOrder, lblGrid});
  PlaceButtons(244);
  PlaceButtonPair(FCancel, FOk, 244);
  // Each call puts its second widget right after the first, so the chain has to be built from
  // front to back.
  setTabOrder(edtName, edtSortOrder);
  setTabOrder(edtSortOrder, cboColumns);
  setTabOrder(cboColumns, cboRows);
  setTabOrder(cboRows, FCancel);
  setTabOrder(FCancel, FOk);
  SetActiveControl(edtName);
}

// Stops at the first refusal, in the order of the fields, so one message shows at a time.
bool TfrmTableLayoutEditDialog::Validate() {
  if (TrimmedText(edtName).empty()) return RefuseWith(UiTextTableGroupNameRequired(), edtName);
  // Sub terminals show the name as the main lists it: a card's name.
  if (!AcceptCatalogName(edtName)) return false;
  return AcceptSortOrder(edtSortOrder, TryParseSortOrder);
}

bool TfrmTableLayoutEditDialog::Execute(TTableLayoutInfo& layout) {
  SetTexts(lblName, "그룹명", "Group Name");
  lblSortOrder->setText(ToQ(UiTextSortOrder()));
  SetTexts(lblGrid, "테이블 화면 배열 (가로 x 세로)", "Table Screen Grid (columns x rows)");
  SetTexts(lblGridHint, "한 화면에 들어가지 않는 테이블은 다음 페이지에 표시됩니다.",
           "Tables that do not fit on one screen are shown on the next page.");
  edtName->setText(ToQ(layout.Name));
  edtSortOrder->setText(QString::number(layout.SortOrder));
  // Stored sizes are brought into the allowed range first; otherwise subtracting the minimum could
  // give an index outside the box.
  const TTableGridSize grid = TTableGridLayout::NormalizeGridSize(layout.GridColumns, layout.GridRows);
  cboColumns->setCurrentIndex(grid.Columns - TTableGridLayout::kMinColumns);
  cboRows->setCurrentIndex(grid.Rows - TTableGridLayout::kMinRows);
  // A blank id marks a group that is not saved yet.
  SetCaption(ToQ(IsBlank(layout.LayoutId) ? UiTextAddTableGroup() : UiTextEditTableGroup()));
  if (!RunHosted()) return false;
  layout.Name = TrimmedText(edtName);
  // The result is not checked, because Validate parses the same text with the same function.
  TryParseSortOrder(TrimmedText(edtSortOrder), layout.SortOrder);
  layout.GridColumns = cboColumns->currentIndex() + TTableGridLayout::kMinColumns;
  layout.GridRows = cboRows->currentIndex() + TTableGridLayout::kMinRows;
  return true;
}

TfrmTableEditDialog::TfrmTableEditDialog(QWidget* owner) : TMenuDialogForm(owner, "frmTableEditDialog", kWidth, 212) {
  lblName = NewLabel("lblName", 24, 20, 372);
  edtName = NewEdit("edtName", 24, 42, 372);
  lblSortOrder = NewLabel("lblSortOrder", 24, 84, 372);
  edtSortOrder = NewEdit("edtSortOrder", 24, 106, 180, "10");
  Embolden({lblName, lblSortOrder});
  PlaceButtons(156);
  PlaceButtonPair(FCancel, FOk, 156);
  setTabOrder(edtName, edtSortOrder);
  SetActiveControl(edtName);
}

// Moves the buttons up by 64, from 156 to 92, into the space of the hidden field.
void TfrmTableEditDialog::HideSortOrder() {
  lblSortOrder->hide();
  edtSortOrder->hide();
  PlaceButtonPair(FCancel, FOk, 92);
  SetClientSize(kWidth, 168);
}

// Does nothing without a grid size or when the boxes exist already. It measures from the OK
// button, so HideSortOrder must run first. For a new table that button is at 92: the label lands
// at 84, the boxes at 106 and the buttons at 156.
void TfrmTableEditDialog::BuildSizeControls(int32_t columns, int32_t rows) {
  if (columns <= 0 || rows <= 0 || cboColSpan) return;
  const int y0 = FOk->y() - 8;
  SetClientSize(kWidth, height() + 64);
  PlaceButtonPair(FCancel, FOk, FOk->y() + 64);
  lblSize = NewLabel("lblSize", lblName->x(), y0, 372, 17);
  lblSize->setFont(lblName->font());
  cboColSpan = NewCombo("cboColSpan", edtName->x(), y0 + 22, 80);
  FillNumbers(cboColSpan, 1, columns);
  Times(this, edtName->x() + 90, y0 + 26);
  cboRowSpan = NewCombo("cboRowSpan", edtName->x() + 90 + 22, y0 + 22, 80);
  FillNumbers(cboRowSpan, 1, rows);
  setTabOrder(edtSortOrder, cboColSpan);
  setTabOrder(cboColSpan, cboRowSpan);
  setTabOrder(cboRowSpan, FCancel);
  setTabOrder(FCancel, FOk);
}

bool TfrmTableEditDialog::Validate() {
  if (TrimmedText(edtName).empty()) return RefuseWith(UiTextTableNameRequired(), edtName);
  if (!AcceptCatalogName(edtName)) return false;
  if (NameRefusal) {
    const std::string refusal = NameRefusal(TrimmedText(edtName));
    if (!refusal.empty()) return RefuseWith(refusal, edtName);
  }
  // A new table skips the sort order check, since its field is hidden and the user could not
  // correct it.
  return FNew || AcceptSortOrder(edtSortOrder, TryParseSortOrder);
}

bool TfrmTableEditDialog::Execute(TTableInfo& table) {
  SetTexts(lblName, "테이블명", "Table Name");
  lblSortOrder->setText(ToQ(UiTextSortOrder()));
  FNew = IsBlank(table.TableId);
  FSortOrder = table.SortOrder;
  edtName->setText(ToQ(table.TableName));
  edtSortOrder->setText(QString::number(table.SortOrder));
  if (FNew) {
    SetCaption(ToQ(UiTextAddTable()));
    HideSortOrder();
  } else {
    SetCaption(ToQ(UiTextEditTable()));
  }
  BuildSizeControls(table.LayoutGridColumns, table.LayoutGridRows);
  if (cboColSpan) {
    SetTexts(lblSize, "크기 (가로 칸 x 세로 칸)", "Size (cells wide x cells high)");
    // A span is clamped to the box: 5 in a box of 4 selects index 3, and 0 selects index 0. The
    // boxes exist only when the record carried a grid size; without them the spans are left alone.
    cboColSpan->setCurrentIndex(std::max(0, std::min(table.GridColSpan, cboColSpan->count()) - 1));
    cboRowSpan->setCurrentIndex(std::max(0, std::min(table.GridRowSpan, cboRowSpan->count()) - 1));
  }
  if (!RunHosted()) return false;
  if (cboColSpan) {
    table.GridColSpan = cboColSpan->currentIndex() + 1;
    table.GridRowSpan = cboRowSpan->currentIndex() + 1;
  }
  table.TableName = TrimmedText(edtName);
  // For a new table the number that came in goes back out unchanged, bypassing the hidden field.
  if (FNew)
    table.SortOrder = FSortOrder;
  else
    TryParseSortOrder(TrimmedText(edtSortOrder), table.SortOrder);
  return true;
}

}  // namespace varnel
