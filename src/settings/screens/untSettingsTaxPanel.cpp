// The tax panel of the "Store and POS" section: the price and tax mode, its
// added taxes or item tax groups (the two row classes), the receipt tax
// options and "Save Tax Settings".
#include <QSignalBlocker>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/TaxTypes.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "sales/TaxService.h"
#include "settings/screens/SettingsControls.h"
#include "settings/screens/untSettingsStoreSection.h"
#include "ui/FormKit.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// Moves the store's tax settings between TTaxService and the controls of the tax panel. The index
// of cboTaxMode drives everything: 0 is tax-included pricing, 1 is added taxes, 2 is item tax
// groups, and it decides which controls show, which rows are read and which service call saves
// them. LoadTaxSettings rebuilds the rows from stored definitions, the user edits them in place,
// and SaveTaxSettings turns them into drafts, checks these and stores them. FPrevTaxModeIndex
// holds the mode last loaded or saved, and FTaxModeReverting silences the mode handler while code
// sets the combo.
constexpr int kMaxTaxItems = 3;
constexpr int kMaxTaxGroups = 8;
// A tax rate is a share of the price: 0 to 100 %.
constexpr int32_t kMaxRateBp = 10000;

// The callback receives the clicked button, and the section finds the row to remove by comparing
// that pointer with each row's DeleteButton.
TAppBaseButton* NewRowDeleteButton(QWidget* parent, std::function<void(TAppBaseButton*)> onDelete) {
  auto* b = NewNamedControl<TAppBaseButton>(parent, "btnDelete");
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(MakeUiFont(10, false));
  b->SetBaseColor(0xFFFFFF);
  b->SetHoverColor(0xF3F4F6);
  b->SetBorderColor(0xCBD5E1);
  b->SetTextColor(0xEF4444);
  b->SetCornerRadius(6);
  b->OnClick = std::move(onDelete);
  return b;
}

QLineEdit* NewRowEdit(QWidget* parent, const char* name) {
  auto* e = NewNamedControl<QLineEdit>(parent, name);
  e->setFont(MakeUiFont(11, false));
  return e;
}

TAppPanel* NewRowPanel(QWidget* parent) {
  TAppPanel* panel = NewNamedPanel(parent, "pnlTaxRow", 0xFFFFFF);
  // Rows are also added while the page is on screen, and Qt keeps a child widget hidden when it is
  // added to an already visible parent until it is shown.
  panel->show();
  return panel;
}

// A whole number of at least 1 (a stored rate below 1 would read as 10 %),
// in basis points; the caller bounds it.
bool TryParseVatPercent(const std::string& text, int64_t& bp) {
  const std::string s = TrimText(text);
  // Eight digits at most keep the arithmetic far from overflow: 99999999 gives 9,999,999,900 basis
  // points, which fits int64_t but not int32_t. That is why the result is 64 bits wide and is
  // narrowed only after the caller's range check.
  if (s.empty() || s.size() > 8) return false;
  int64_t value = 0;
  for (char c : s) {
    // Digits only, so "10" gives 1000 while "12.5", "-5" and "10%" are refused. On refusal bp
    // keeps its old value.
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1) return false;
  bp = value * 100;
  return true;
}

void ShowTaxSaveError(const std::exception& e) {
  ShowSettingsFailureWith("SettingsTax.Save",
                          UiText("세금 설정 저장 중 오류: ", "An error occurred while saving tax settings: "), e);
}

void ShowTaxSaved() { AppShowMessage(UiText("세금 설정이 저장되었습니다.", "Tax settings have been saved.")); }

}  // namespace

// ---- the two row classes ----

TIntlTaxEditRow::TIntlTaxEditRow(TfraSettingsStoreSection* /*frame*/, std::function<void(TAppBaseButton*)> onDelete,
                                 QWidget* parent) {
  Panel = NewRowPanel(parent);
  NameEdit = NewRowEdit(Panel, "edtTaxName");
  RateEdit = NewRowEdit(Panel, "edtTaxRate");
  DeleteButton = NewRowDeleteButton(Panel, std::move(onDelete));
  ApplyLanguageStrings();
}

// Deleting the panel takes its child controls with it. The panel is itself a child of the rows'
// container, so a row must be destroyed before that container or the panel would be deleted twice.
// The section's row vectors ensure this, as members are destroyed before the QWidget base deletes
// its children.
TIntlTaxEditRow::~TIntlTaxEditRow() { delete Panel; }

void TIntlTaxEditRow::ApplyLanguageStrings() {
  ApplySectionTexts({
      {NameEdit, "예) Sales Tax", "e.g. Sales Tax"},
      {RateEdit, "예) 6.25", "e.g. 6.25"},
      {DeleteButton, "삭제", "Delete"},
  });
}

// The fixed part is 140 wide: gap 8, rate 72, gap 8, button 52. The name takes the rest, so at
// width 400 it gets 260, the rate starts at 268 and the button runs from 348 to 400. Below width
// 220 the name stays at 80 and the controls to its right run past the panel's edge.
void TIntlTaxEditRow::Layout(int top, int width) {
  SetControlBounds(Panel, 0, top, width, 36);
  const int b = std::max(80, width - 140);
  SetControlBounds(NameEdit, 0, 0, b, 36);
  SetControlBounds(RateEdit, b + 8, 0, 72, 36);
  SetControlBounds(DeleteButton, b + 88, 0, 52, 36);
}

TItemTaxGroupEditRow::TItemTaxGroupEditRow(TfraSettingsStoreSection* frame,
                                           std::function<void(TAppBaseButton*)> onDelete, QWidget* parent) {
  Panel = NewRowPanel(parent);
  CodeEdit = NewRowEdit(Panel, "edtGroupCode");
  NameEdit = NewRowEdit(Panel, "edtGroupName");
  RateEdit = NewRowEdit(Panel, "edtGroupRate");
  ClassCombo = NewNamedControl<QComboBox>(Panel, "cboGroupClass");
  ClassCombo->setFont(MakeUiFont(11, false));
  // The wheel handler comes from the section, so a row built without a frame keeps the combo's own
  // wheel behaviour.
  if (frame) frame->InstallComboWheel(ClassCombo);
  DeleteButton = NewRowDeleteButton(Panel, std::move(onDelete));
  ApplyLanguageStrings();
}

TItemTaxGroupEditRow::~TItemTaxGroupEditRow() { delete Panel; }

void TItemTaxGroupEditRow::ApplyLanguageStrings() {
  ApplySectionTexts({
      {CodeEdit, "예) VN_VAT_10", "e.g. VN_VAT_10"},
      {NameEdit, "예) VAT 10%", "e.g. VAT 10%"},
      {RateEdit, "예) 10", "e.g. 10"},
      {DeleteButton, "삭제", "Delete"},
  });
  // Refilling the combo changes its index several times. The blocker keeps these steps from
  // reaching listeners as if the user had picked something.
  const QSignalBlocker blocker(ClassCombo);
  // clear() drops the selection, so it is remembered by position and put back after the texts are
  // replaced. On the first call, from the constructor, the combo is empty and the index is -1,
  // which ends up as 0, "standard". The order of the four items must match the numbers in
  // GetClassification and SetClassification.
  const int was = ClassCombo->currentIndex();
  ClassCombo->clear();
  ClassCombo->addItem(ToQ(UiText("표준", "Standard")));
  ClassCombo->addItem(ToQ(UiText("감면", "Reduced")));
  ClassCombo->addItem(ToQ(UiText("영세율", "Zero-rated")));
  ClassCombo->addItem(ToQ(UiText("면세", "Tax Exempt")));
  ClassCombo->setCurrentIndex(was >= 0 && was < 4 ? was : 0);
}

void TItemTaxGroupEditRow::Layout(int top, int width) {
  SetControlBounds(Panel, 0, top, width, 36);
  // 334 is the sum of the fixed columns and gaps: 90 + 8 for the code, 8 + 60 for the rate, 8 +
  // 100 for the class, 8 + 52 for the button. At width 600 the name gets 266, the rate starts at
  // 372, the class at 440 and the button at 548.
  const int p = std::max(80, width - 334);
  SetControlBounds(CodeEdit, 0, 0, 90, 36);
  SetControlBounds(NameEdit, 98, 0, p, 36);
  SetControlBounds(RateEdit, p + 106, 0, 60, 36);
  SetControlBounds(ClassCombo, p + 174, 0, 100, 36);
  SetControlBounds(DeleteButton, p + 282, 0, 52, 36);
}

// Works from the position, not the shown text, so the result does not depend on the interface
// language. Index 0 and an empty selection both give "standard".
std::string TItemTaxGroupEditRow::GetClassification() const {
  switch (ClassCombo->currentIndex()) {
    case 1: return "reduced";
    case 2: return "zero_rated";
    case 3: return "exempt";
    default: return "standard";
  }
}

// Ignores case and outer blanks, so " Zero_Rated " selects index 2. Empty or unknown text selects
// "standard".
void TItemTaxGroupEditRow::SetClassification(const std::string& text) {
  const std::string c = LowerAscii(TrimText(text));
  ClassCombo->setCurrentIndex(c == "reduced" ? 1 : c == "zero_rated" ? 2 : c == "exempt" ? 3 : 0);
}

// ---- the panel ----

int TfraSettingsStoreSection::TaxModeToComboIndex(uint8_t storeTaxMode) {
  switch (static_cast<TStoreTaxMode>(storeTaxMode)) {
    case TStoreTaxMode::tmItemExclusive: return 2;
    case TStoreTaxMode::tmTaxIncluded: return 0;
    default: return 1;
  }
}

void TfraSettingsStoreSection::LoadTaxSettings() {
  const std::string storeId = TStoreContextService::GetStoreId();
  TTaxService tax;
  TStoreTaxSettings settings;
  tax.GetStoreTaxSettings(storeId, settings);
  cboDefaultTaxTreatment->setCurrentIndex(settings.DefaultTaxTreatment == TTaxTreatment::ttExempt ? 1 : 0);
  edtVatRate->setText(ToQ(FormatRateBpWhole(settings.VatRateBp)));
  chkReceiptShowSupply->setChecked(settings.ReceiptShowSupply);
  chkReceiptShowTaxDetail->setChecked(settings.ReceiptShowTaxDetail);
  // Setting the combo below can trigger HandleTaxModeChange, which would ask the user to confirm a
  // mode that is merely being loaded. The flag makes it return at once.
  FTaxModeReverting = true;
  const int index = TaxModeToComboIndex(static_cast<uint8_t>(settings.TaxMode));
  cboTaxMode->setCurrentIndex(index);
  FPrevTaxModeIndex = index;
  FTaxModeReverting = false;
  // Both lists are emptied whatever the mode, so a reload never appends to old rows and unsaved
  // edits are dropped.
  ClearTaxItemRows();
  ClearTaxGroupRows();
  if (settings.TaxMode != TStoreTaxMode::tmTaxIncluded) {
    std::vector<TTaxDefinition> definitions;
    tax.ListActiveTaxDefinitions(storeId, definitions);
    const bool groups = settings.TaxMode == TStoreTaxMode::tmItemExclusive;
    if (!groups && definitions.empty()) AddTaxItemRow(UiText("세금", "Tax"), "0", "TAX_1");
    for (const TTaxDefinition& d : definitions) {
      // Both row kinds describe tax added on top of the price, so definitions calculated in
      // another way get no row.
      if (d.CalcMode != TTaxCalcMode::tcmAdditive) continue;
      if (groups)
        AddTaxGroupRow(d.DisplayName, FormatRateBp(d.RateBp), d.VatClassification, d.TaxCode);
      else
        AddTaxItemRow(d.DisplayName, FormatRateBp(d.RateBp), d.TaxCode);
    }
  }
  // Runs after the combo and the rows are set, because it reads the combo's index and adds a
  // starter row if the added-tax mode still has none.
  ApplyTaxModeVisibility();
}

void TfraSettingsStoreSection::ApplyTaxModeVisibility() {
  const int i = cboTaxMode->currentIndex();
  // An empty selection (-1) counts as the Korean mode, as it also does in SaveTaxSettings.
  const bool korea = i < 1;
  const bool intl = i == 1;
  const bool groups = i == 2;
  lblVatRate->setVisible(korea);
  edtVatRate->setVisible(korea);
  for (QWidget* w : std::initializer_list<QWidget*>{lblTaxItems, lblTaxItemLabelHeader, lblTaxItemRateHeader,
                                                    pnlTaxItems, btnAddTaxItem})
    w->setVisible(intl);
  // Added-tax mode keeps at least one row. This covers a switch from the Korean mode, where
  // loading creates none, and a load in which no definition was additive. Rows typed earlier
  // survive switching modes back and forth, because hiding them does not clear them.
  if (intl && FTaxItemRows.empty()) AddTaxItemRow(UiText("세금", "Tax"), "0", "TAX_1");
  UpdateAddTaxItemEnabled();
  for (QWidget* w : std::initializer_list<QWidget*>{lblTaxGroups, lblTaxGroupCodeHeader, lblTaxGroupLabelHeader,
                                                    lblTaxGroupRateHeader, lblTaxGroupTypeHeader, pnlTaxGroups,
                                                    btnAddTaxGroup})
    w->setVisible(groups);
  if (groups) UpdateAddTaxGroupEnabled();
  // In group mode each group carries its own classification, so a store-wide default has no part
  // there, and SaveTaxSettings does not pass it on in that mode.
  lblDefaultTaxTreatment->setVisible(!groups);
  cboDefaultTaxTreatment->setVisible(!groups);
  if (korea)
    TSectionText(lblTaxModeHint, "기본: 한국식 부가세 포함가. 해외 매장은 아래 방식을 변경하세요.",
                 "Default: Korea-style VAT included pricing. Change the mode below for international stores.")
        .Apply();
  else if (intl)
    TSectionText(lblTaxModeHint, "세전가 + 세금 가산 방식입니다. 메뉴 단가를 세전가로 관리하세요.",
                 "This mode uses pre-tax pricing plus added tax. Manage menu prices as pre-tax amounts.")
        .Apply();
  else
    TSectionText(lblTaxModeHint,
                 "품목마다 정확히 하나의 세율 그룹이 배정됩니다(예: 베트남 10%/8%/영세율/면세). 메뉴 단가는 세전가로 "
                 "관리하고, 메뉴 수정 화면에서 품목별로 세율 그룹을 배정하세요.",
                 "Every menu item is assigned exactly one tax group (e.g. Vietnam 10%/8%/zero-rated/exempt). Manage "
                 "menu prices as pre-tax amounts and assign a tax group per item in the menu edit dialog.")
        .Apply();
}

// Asked both when the mode is picked and again on each save in a non-Korean mode. Any answer but
// Yes counts as a refusal.
bool TfraSettingsStoreSection::ConfirmNonKoreanTaxMode() {
  return AppMessageDlg(
             UiText("한국식(부가세 포함가)이 아닌 세금 방식을 선택했습니다.\r\n\r\n· 메뉴 단가는 세전 가격으로 입력해야 "
                    "합니다.\r\n· 결제 금액에 세금이 더해집니다.\r\n· 기존 메뉴 가격을 다시 확인해 주세요.\r\n\r\n"
                    "계속하시겠습니까?",
                    "You selected a tax mode other than the Korea default (VAT included).\r\n\r\n- Menu prices must "
                    "be entered before tax.\r\n- Tax will be added to the payment amount.\r\n- Please review your "
                    "existing menu prices.\r\n\r\nDo you want to continue?"),
             mtWarning, mbYesNo, 0) == mrYes;
}

void TfraSettingsStoreSection::HandleTaxModeChange() {
  if (FTaxModeReverting) return;
  // The question comes up only when leaving a loaded or saved Korean mode. With FPrevTaxModeIndex
  // 0, picking 1 asks; with 1, picking 2 does not. The tests run left to right, so the dialog
  // opens only if the first two fail.
  if (cboTaxMode->currentIndex() < 1 || FPrevTaxModeIndex > 0 || ConfirmNonKoreanTaxMode()) {
    ApplyTaxModeVisibility();
    LayoutSection();
    return;
  }
  // Putting the old index back changes the combo again and re-enters this handler, where the flag
  // ends the call. It is cleared on the exception path too, since a flag left set would make the
  // handler ignore later mode changes.
  FTaxModeReverting = true;
  try {
    cboTaxMode->setCurrentIndex(FPrevTaxModeIndex);
  } catch (...) {
    FTaxModeReverting = false;
    throw;
  }
  FTaxModeReverting = false;
}

void TfraSettingsStoreSection::HandleAddTaxItem() {
  AddTaxItemRow(UiText("세금", "Tax"), "0", "TAX_" + std::to_string(FTaxItemRows.size() + 1));
  // AddTaxItemRow places rows only inside their own panel. The page must be laid out again because
  // that panel may have grown.
  LayoutSection();
}

void TfraSettingsStoreSection::HandleAddTaxGroup() {
  AddTaxGroupRow("", "", "standard", "");
  LayoutSection();
}

// Runs from the event loop after the click, so the row may already be gone. The pointer is only
// compared, never dereferenced, and without a match nothing happens.
void TfraSettingsStoreSection::HandleTaxItemDelete(TAppBaseButton* sender) {
  for (auto& row : FTaxItemRows)
    if (row->DeleteButton == sender) {
      RemoveTaxItemRow(row.get());
      // Leaving at once is required: the removal erases from the vector being walked, which
      // invalidates the loop's iterators.
      return;
    }
}

void TfraSettingsStoreSection::HandleTaxGroupDelete(TAppBaseButton* sender) {
  for (auto& row : FTaxGroupRows)
    if (row->DeleteButton == sender) {
      RemoveTaxGroupRow(row.get());
      return;
    }
}

void TfraSettingsStoreSection::AddTaxItemRow(const std::string& name, const std::string& rateText,
                                             const std::string& code) {
  // At the limit the call does nothing and reports nothing. The add button is disabled at the same
  // count, so this guard mainly matters for rows added by code.
  if (static_cast<int>(FTaxItemRows.size()) >= kMaxTaxItems) return;
  std::string taxCode = TrimText(code);
  if (taxCode.empty()) taxCode = "TAX_" + std::to_string(FTaxItemRows.size() + 1);
  // The click is posted so that the row (and its button) is freed after the click has run.
  auto row = std::make_unique<TIntlTaxEditRow>(
      this, [this](TAppBaseButton* sender) { QMetaObject::invokeMethod(this, [this, sender] {
        HandleTaxItemDelete(sender);
      }, Qt::QueuedConnection); },
      pnlTaxItems);
  row->TaxCode = taxCode;
  row->NameEdit->setText(ToQ(name));
  row->RateEdit->setText(ToQ(rateText));
  row->DeleteButton->setVisible(!FTaxItemRows.empty());
  // The row is stored before the next two calls because both work from the vector's size and
  // contents.
  FTaxItemRows.push_back(std::move(row));
  UpdateAddTaxItemEnabled();
  LayoutTaxItemRows();
}

void TfraSettingsStoreSection::RemoveTaxItemRow(TIntlTaxEditRow* row) {
  // The last row cannot be removed. LayoutTaxItemRows hides its delete button for the same reason,
  // but a click queued earlier can still arrive here.
  if (FTaxItemRows.size() < 2) return;
  auto it = std::find_if(FTaxItemRows.begin(), FTaxItemRows.end(), [row](const auto& r) { return r.get() == row; });
  if (it == FTaxItemRows.end()) return;
  FTaxItemRows.erase(it);
  UpdateAddTaxItemEnabled();
  LayoutTaxItemRows();
  LayoutSection();
}

// Destroys the rows and their widgets but leaves the add button and the panel height as they were.
// LoadTaxSettings refreshes the button later through ApplyTaxModeVisibility.
void TfraSettingsStoreSection::ClearTaxItemRows() { FTaxItemRows.clear(); }

void TfraSettingsStoreSection::LayoutTaxItemRows() {
  // Takes the panel's current width, so it must run again whenever that width changes.
  const int width = pnlTaxItems->width();
  for (size_t i = 0; i < FTaxItemRows.size(); ++i) {
    FTaxItemRows[i]->Layout(static_cast<int>(i) * 42, width);
    FTaxItemRows[i]->DeleteButton->setVisible(FTaxItemRows.size() > 1);
  }
  // Each row is 36 high with a gap of 6, and the last gap is cut off: three rows give 3 * 42 - 6 =
  // 120. With no rows the panel keeps the height of one.
  pnlTaxItems->resize(width, std::max(36, static_cast<int>(FTaxItemRows.size()) * 42 - 6));
}

void TfraSettingsStoreSection::UpdateAddTaxItemEnabled() {
  btnAddTaxItem->setEnabled(static_cast<int>(FTaxItemRows.size()) < kMaxTaxItems);
}

void TfraSettingsStoreSection::AddTaxGroupRow(const std::string& name, const std::string& rateText,
                                              const std::string& classification, const std::string& code) {
  if (static_cast<int>(FTaxGroupRows.size()) >= kMaxTaxGroups) return;
  auto row = std::make_unique<TItemTaxGroupEditRow>(
      this, [this](TAppBaseButton* sender) { QMetaObject::invokeMethod(this, [this, sender] {
        HandleTaxGroupDelete(sender);
      }, Qt::QueuedConnection); },
      pnlTaxGroups);
  row->CodeEdit->setText(ToQ(code));
  row->NameEdit->setText(ToQ(name));
  row->RateEdit->setText(ToQ(rateText));
  row->SetClassification(classification);
  FTaxGroupRows.push_back(std::move(row));
  UpdateAddTaxGroupEnabled();
  LayoutTaxGroupRows();
}

// Unlike the added taxes, the last group may be deleted. SaveTaxSettings then refuses the empty
// list.
void TfraSettingsStoreSection::RemoveTaxGroupRow(TItemTaxGroupEditRow* row) {
  auto it = std::find_if(FTaxGroupRows.begin(), FTaxGroupRows.end(), [row](const auto& r) { return r.get() == row; });
  if (it == FTaxGroupRows.end()) return;
  FTaxGroupRows.erase(it);
  UpdateAddTaxGroupEnabled();
  LayoutTaxGroupRows();
  LayoutSection();
}

void TfraSettingsStoreSection::ClearTaxGroupRows() { FTaxGroupRows.clear(); }

void TfraSettingsStoreSection::LayoutTaxGroupRows() {
  const int width = pnlTaxGroups->width();
  for (size_t i = 0; i < FTaxGroupRows.size(); ++i) FTaxGroupRows[i]->Layout(static_cast<int>(i) * 42, width);
  pnlTaxGroups->resize(width, std::max(36, static_cast<int>(FTaxGroupRows.size()) * 42 - 6));
}

void TfraSettingsStoreSection::UpdateAddTaxGroupEnabled() {
  btnAddTaxGroup->setEnabled(static_cast<int>(FTaxGroupRows.size()) < kMaxTaxGroups);
}

void TfraSettingsStoreSection::SaveTaxSettings() {
  const std::string storeId = TStoreContextService::GetStoreId();
  const int mode = cboTaxMode->currentIndex();
  // Starts from defaults rather than the stored settings, so a field not set below is passed on
  // with its default value.
  TStoreTaxSettings settings = DefaultStoreTaxSettings();
  settings.ReceiptShowSupply = chkReceiptShowSupply->isChecked();
  settings.ReceiptShowTaxDetail = chkReceiptShowTaxDetail->isChecked();
  const TTaxTreatment treatment =
      cboDefaultTaxTreatment->currentIndex() == 1 ? TTaxTreatment::ttExempt : TTaxTreatment::ttTaxable;
  if (mode == 2) {
    if (!ConfirmNonKoreanTaxMode()) return;
    std::vector<TItemExclusiveTaxGroupDraft> drafts;
    for (const auto& row : FTaxGroupRows) {
      TItemExclusiveTaxGroupDraft d;
      d.TaxCode = TrimText(FromQ(row->CodeEdit->text()));
      d.DisplayName = TrimText(FromQ(row->NameEdit->text()));
      if (d.DisplayName.empty()) d.DisplayName = d.TaxCode;
      // -1 marks a rate that could not be read. It lets the checks below run in row order after
      // all drafts exist and name the group by number.
      if (!TryParsePercentToBp(FromQ(row->RateEdit->text()), d.RateBp)) d.RateBp = -1;
      d.VatClassification = row->GetClassification();
      drafts.push_back(d);
    }
    if (drafts.empty()) {
      RefuseField("세율 그룹을 1개 이상 입력해 주세요.", "Please enter at least one tax group.", nullptr);
      return;
    }
    // drafts[i] was built from FTaxGroupRows[i], so the index also finds the field to point the
    // user to. Checking stops at the first problem, and nothing is stored until every group
    // passes.
    for (size_t i = 0; i < drafts.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      const TItemExclusiveTaxGroupDraft& d = drafts[i];
      if (d.TaxCode.empty()) {
        RefuseFieldWith(UiTextFormat("세율 그룹 %d의 코드를 입력해 주세요.", "Please enter a code for tax group %d.", {n}),
                        FTaxGroupRows[i]->CodeEdit);
        return;
      }
      if (d.RateBp == -1) {
        RefuseFieldWith(UiTextFormat("세율 그룹 %d의 세율에 올바른 숫자를 입력해 주세요. (예: 10)",
                                     "Please enter a valid rate for tax group %d. (e.g. 10)", {n}),
                        FTaxGroupRows[i]->RateEdit);
        return;
      }
      if (d.RateBp > kMaxRateBp) {
        RefuseFieldWith(UiTextFormat("세율 그룹 %d의 세율은 0~100 사이로 입력해 주세요.",
                                     "The rate of tax group %d must be between 0 and 100.", {n}),
                        FTaxGroupRows[i]->RateEdit);
        return;
      }
      // A rate typed before the class was switched to zero-rated or exempt is refused rather than
      // silently set to 0.
      if ((d.VatClassification == "zero_rated" || d.VatClassification == "exempt") && d.RateBp != 0) {
        RefuseFieldWith(UiTextFormat("세율 그룹 %d은(는) 영세율/면세 분류이므로 세율을 0으로 입력해 주세요.",
                                     "Tax group %d is classified as zero-rated/exempt, so its rate must be 0.", {n}),
                        FTaxGroupRows[i]->RateEdit);
        return;
      }
    }
    try {
      TTaxService().SaveItemExclusiveTaxSettings(storeId, settings, drafts);
    } catch (const std::exception& e) {
      ShowTaxSaveError(e);
      return;
    }
    // Set only after the save succeeded. After a failure the earlier mode still decides whether
    // HandleTaxModeChange asks for confirmation.
    FPrevTaxModeIndex = 2;
    ShowTaxSaved();
    return;
  }
  if (mode == 1) {
    if (!ConfirmNonKoreanTaxMode()) return;
    std::vector<TIntlTaxDraft> drafts;
    for (const auto& row : FTaxItemRows) {
      TIntlTaxDraft d;
      // The row does not show the code. It travels from the loaded definition through the row, so
      // renaming a tax keeps its code.
      d.TaxCode = row->TaxCode;
      d.DisplayName = TrimText(FromQ(row->NameEdit->text()));
      if (d.DisplayName.empty()) d.DisplayName = UiText("세금", "Tax");
      if (!TryParsePercentToBp(FromQ(row->RateEdit->text()), d.RateBp)) d.RateBp = -1;
      drafts.push_back(d);
    }
    if (drafts.empty()) {
      RefuseField("세금 항목을 1개 이상 입력해 주세요.", "Please enter at least one tax item.", nullptr);
      return;
    }
    for (size_t i = 0; i < drafts.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      // Both refusals fall through to the return below the chain, while a good rate skips it with
      // continue. 6.25 % is 625 basis points, and 100 % is the highest rate accepted.
      if (drafts[i].RateBp == -1)
        RefuseFieldWith(UiTextFormat("세금 항목 %d의 세율에 올바른 숫자를 입력해 주세요. (예: 6.25)",
                                     "Please enter a valid rate for tax item %d. (e.g. 6.25)", {n}),
                        FTaxItemRows[i]->RateEdit);
      else if (drafts[i].RateBp > kMaxRateBp)
        RefuseFieldWith(UiTextFormat("세금 항목 %d의 세율은 0~100 사이로 입력해 주세요.",
                                     "The rate of tax item %d must be between 0 and 100.", {n}),
                        FTaxItemRows[i]->RateEdit);
      else
        continue;
      return;
    }
    settings.TaxMode = TStoreTaxMode::tmTaxAdditive;
    settings.DefaultTaxTreatment = treatment;
    // 10 % in basis points. The VAT field is hidden in this mode and its text is not read.
    settings.VatRateBp = 1000;
    try {
      TTaxService().SaveIntlTaxSettings(storeId, settings, drafts);
    } catch (const std::exception& e) {
      ShowTaxSaveError(e);
      return;
    }
    FPrevTaxModeIndex = 1;
    ShowTaxSaved();
    return;
  }
  // Tax-included mode needs no confirmation. This branch also takes an empty combo selection,
  // since only 1 and 2 are handled above.
  int64_t vatBp = 0;
  if (!TryParseVatPercent(FromQ(edtVatRate->text()), vatBp)) {
    RefuseField("부가세율에 올바른 숫자를 입력해 주세요.", "Please enter a valid number for the VAT rate.", edtVatRate);
    return;
  }
  // Compared while still 64 bits wide, so the cast to int32_t below cannot lose digits. "100"
  // gives 10000 and passes; "101" gives 10100 and is refused.
  if (vatBp > kMaxRateBp) {
    RefuseField("부가세율은 1~100 사이로 입력해 주세요.", "The VAT rate must be between 1 and 100.", edtVatRate);
    return;
  }
  settings.TaxMode = TStoreTaxMode::tmTaxIncluded;
  settings.DefaultTaxTreatment = treatment;
  settings.VatRateBp = static_cast<int32_t>(vatBp);
  try {
    TTaxService().SaveKoreanVatSettings(storeId, settings);
  } catch (const std::exception& e) {
    ShowTaxSaveError(e);
    return;
  }
  FPrevTaxModeIndex = 0;
  ShowTaxSaved();
}

}  // namespace varnel
