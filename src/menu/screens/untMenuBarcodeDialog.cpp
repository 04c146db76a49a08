/*
 * Edits the list of barcodes of one menu, fed by a scanner or by typing. Input from the Add
 * button, the Enter key and the OK check all passes through AddFromEdit, which refuses long,
 * repeated and foreign barcodes and explains why in the status label. The list widget itself holds
 * the working data: LoadList fills it and ListValues reads it back. The caller's vector is
 * replaced only when the dialog is accepted.
 */
#include "menu/screens/untMenuBarcodeDialog.h"

#include <QKeyEvent>

#include <algorithm>

#include "core/StrUtils.h"
#include "coupons/MenuBarcodeService.h"
#include "coupons/MenuBarcodeTypes.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr int kLeft = 24;
constexpr int kContent = 392;
constexpr TColor kErrorColour = 0xB82A2A;
constexpr TColor kInfoColour = 0x6B7280;

void SetTextColour(QWidget* w, TColor c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, ToQColor(c));
  w->setPalette(p);
}

void StyleButton(TAppTileButton* b, bool primary, QRect r) {
  if (primary) ApplyMenuPrimaryStyle(b);
  else ApplyMenuNormalStyle(b);
  b->SetCornerRadius(12);
  b->setFont(MakeUiFont(11, true));
  b->setCursor(Qt::PointingHandCursor);
  b->setGeometry(r);
}

}  // namespace

TfrmMenuBarcodeDialog::TfrmMenuBarcodeDialog(QWidget* owner, const std::string& storeProfileId,
                                             const std::string& menuId)
    : TMenuDialogForm(owner, "frmMenuBarcodeDialog", 440, 470),
      FStoreProfileId(storeProfileId),
      FMenuId(TrimText(menuId)) {
  SetColor(0xFFFFFF);
  setFont(MakeUiFont(10, false));
  SetCaption(ToQ(UiText("바코드", "Barcode")));

  lblTitle = new QLabel(this);
  lblTitle->setObjectName("lblTitle");
  lblTitle->setTextFormat(Qt::PlainText);
  lblTitle->setFont(MakeUiFont(13, true));
  SetTextColour(lblTitle, 0x1F2937);
  lblTitle->setGeometry(kLeft, 18, kContent, 26);

  lblHint = new QLabel(this);
  lblHint->setObjectName("lblHint");
  lblHint->setWordWrap(true);
  SetTextColour(lblHint, kInfoColour);
  lblHint->setGeometry(kLeft, 48, kContent, 38);
  lblHint->setText(ToQ(UiText("스캐너로 읽거나 직접 입력한 뒤 [추가]를 누르세요. 바코드는 메뉴 코드와 다릅니다.",
                              "Scan a barcode or type it, then press [Add]. A barcode is not the menu code.")));

  edtBarcode = new QLineEdit(this);
  edtBarcode->setObjectName("edtBarcode");
  edtBarcode->setFont(MakeUiFont(13, false));
  edtBarcode->setGeometry(kLeft, 92, 284, 34);
  edtBarcode->installEventFilter(this);
  // textEdited fires for input by the user but not for clear() or setText(), so a message
  // disappears once the user starts to correct the entry.
  connect(edtBarcode, &QLineEdit::textEdited, this, [this] {
    if (!lblStatus->text().isEmpty()) ClearStatus();
  });

  btnAdd = new TAppTileButton(this);
  btnAdd->setObjectName("btnAdd");
  StyleButton(btnAdd, true, QRect(316, 90, 100, 40));
  btnAdd->SetCaption(ToQ(UiText("추가", "Add")));
  btnAdd->OnClick = [this](TAppBaseButton*) {
    AddFromEdit();
    // Focus returns to the edit, so the next scan lands there and not on the button.
    edtBarcode->setFocus(Qt::OtherFocusReason);
  };

  lstBarcodes = new QListWidget(this);
  lstBarcodes->setObjectName("lstBarcodes");
  lstBarcodes->setFont(MakeUiFont(12, false));
  lstBarcodes->setGeometry(kLeft, 142, kContent, 190);

  btnRemove = new TAppTileButton(this);
  btnRemove->setObjectName("btnRemove");
  StyleButton(btnRemove, false, QRect(kLeft, 340, 120, 36));
  btnRemove->setFont(MakeUiFont(10, true));  // the English caption is long for 120 px
  btnRemove->SetCaption(ToQ(UiText("선택 삭제", "Remove selected")));
  btnRemove->OnClick = [this](TAppBaseButton*) { RemoveSelectedClick(); };

  lblStatus = new QLabel(this);
  lblStatus->setObjectName("lblStatus");
  lblStatus->setTextFormat(Qt::PlainText);
  lblStatus->setWordWrap(true);
  lblStatus->setGeometry(156, 340, 260, 40);

  StyleButton(FCancel, false, QRect(kLeft, 400, 190, 46));
  FCancel->SetCaption(ToQ(UiText("취소", "Cancel")));
  StyleButton(FOk, true, QRect(226, 400, 190, 46));
  FOk->SetCaption(ToQ(UiText("확인", "OK")));
  SetActiveControl(edtBarcode);
}

bool TfrmMenuBarcodeDialog::Execute(QWidget* owner, const std::string& storeProfileId,
                                    std::vector<std::string>& barcodes, const std::string& menuName,
                                    const std::string& menuId) {
  TfrmMenuBarcodeDialog dialog(owner, storeProfileId, menuId);
  dialog.SetTitle(menuName);
  dialog.LoadList(barcodes);
  if (!dialog.RunHosted()) return false;
  barcodes = dialog.ListValues();
  return true;
}

void TfrmMenuBarcodeDialog::SetTitle(const std::string& menuName) {
  const std::string name = TrimText(menuName);
  lblTitle->setText(ToQ(name.empty() ? UiText("바코드", "Barcode") : name));
}

// Compares without regard to case, so "ab12" counts as present when "AB12" is listed.
bool TfrmMenuBarcodeDialog::InList(const std::string& value) const {
  for (int i = 0; i < lstBarcodes->count(); ++i)
    if (lstBarcodes->item(i)->text().compare(ToQ(value), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Trims the stored values and drops blank and repeated ones, keeping the first of each in order.
// Length and ownership by other menus are not checked here, only for new input.
void TfrmMenuBarcodeDialog::LoadList(const std::vector<std::string>& barcodes) {
  lstBarcodes->clear();
  for (const std::string& b : barcodes) {
    const std::string v = TrimText(b);
    if (!v.empty() && !InList(v)) lstBarcodes->addItem(ToQ(v));
  }
}

std::vector<std::string> TfrmMenuBarcodeDialog::ListValues() const {
  std::vector<std::string> values;
  for (int i = 0; i < lstBarcodes->count(); ++i) values.push_back(FromQ(lstBarcodes->item(i)->text()));
  return values;
}

void TfrmMenuBarcodeDialog::ShowStatus(const std::string& text, bool error) {
  SetTextColour(lblStatus, error ? kErrorColour : kInfoColour);
  lblStatus->setText(ToQ(text));
}

void TfrmMenuBarcodeDialog::ClearStatus() { lblStatus->clear(); }

// Returns true only when a barcode was added. The cheap local checks run before the lookup in the
// service. A refused value stays in the edit for correction, and blank input returns false without
// a message.
bool TfrmMenuBarcodeDialog::AddFromEdit() {
  const std::string value = NormalizeBarcodeValue(FromQ(edtBarcode->text()));
  if (value.empty()) return false;
  // Counts code points, not bytes, so a character that takes several bytes in UTF-8 uses up one
  // place of the limit.
  if (Utf8CodePointCount(value) > static_cast<size_t>(kMaxBarcodeLength)) {
    ShowStatus(UiTextFormat("바코드는 %d자까지 입력할 수 있습니다.", "A barcode can have up to %d characters.",
                            {kMaxBarcodeLength}),
               true);
    return false;
  }
  if (InList(value)) {
    ShowStatus(UiText("이미 추가한 바코드입니다.", "This barcode is already in the list."), true);
    return false;
  }
  std::string owner;
  // A barcode registered to this same menu is accepted, so one removed from the list can be added
  // again before saving. Without a menu id, as FMenuId may be empty, any registered owner leads to
  // refusal.
  if (TMenuBarcodeService().FindMenuByBarcode(FStoreProfileId, value, owner) &&
      (FMenuId.empty() || !SameTextAscii(owner, FMenuId))) {
    ShowStatus(UiText("다른 메뉴에 등록된 바코드입니다.", "This barcode is registered to another menu."), true);
    return false;
  }
  lstBarcodes->addItem(ToQ(value));
  lstBarcodes->setCurrentRow(lstBarcodes->count() - 1);
  edtBarcode->clear();
  ClearStatus();
  return true;
}

void TfrmMenuBarcodeDialog::RemoveSelectedClick() {
  const int row = lstBarcodes->currentRow();
  // A list widget can have a current row that is not selected; both are required, so nothing is
  // deleted that is not highlighted.
  if (row < 0 || !lstBarcodes->item(row)->isSelected()) {
    ShowStatus(UiText("삭제할 바코드를 선택하세요.", "Select the barcode to remove."), true);
    return;
  }
  // takeItem hands ownership to the caller, so the item must be deleted here.
  delete lstBarcodes->takeItem(row);
  // The selection stays at the same place for repeated removal: after removing row 2 of three, row
  // 1 is the last one left and is chosen.
  if (lstBarcodes->count() > 0) lstBarcodes->setCurrentRow(std::min(row, lstBarcodes->count() - 1));
  ClearStatus();
}

// Text still waiting in the edit is added as part of the check, so a code typed without pressing
// Add is not lost. If it is refused, the check fails.
bool TfrmMenuBarcodeDialog::Validate() {
  return TrimText(FromQ(edtBarcode->text())).empty() || AddFromEdit();
}

bool TfrmMenuBarcodeDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtBarcode && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      AddFromEdit();  // a scanner ends its code with Enter
      // Consuming the key keeps Enter from reaching the edit or the form, so a scan adds its code
      // without also acting as a key press on the dialog.
      return true;
    }
  }
  return TMenuDialogForm::eventFilter(watched, event);
}

}  // namespace varnel
