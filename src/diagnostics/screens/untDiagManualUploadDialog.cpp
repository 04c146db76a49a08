/*
 * Builds the card that asks for a store name and a memo, and hands both back to the caller.
 * Execute creates the form with the caller's values, shows it modally and reads the fields after
 * an mrOk result. SendClick gives that result once the trimmed store name is not empty;
 * CancelClick ends the dialog without it. The controls are children of the form, so Qt deletes
 * them with it.
 */
#include "diagnostics/screens/untDiagManualUploadDialog.h"

#include <memory>

#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

void SetColours(TAppBaseButton* b, TColor base, TColor hover, TColor pressed, TColor border, TColor text) {
  b->SetBaseColor(base);
  b->SetHoverColor(hover);
  b->SetPressedColor(pressed);
  b->SetBorderColor(border);
  b->SetTextColor(text);
}

// Text and geometry are left to the caller. The palette is changed on a copy and set again,
// because palette() gives read-only access.
QLabel* NewLabel(QWidget* parent, const char* name, int size, bool bold, TColor colour) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFont(MakeUiFont(size, bold));
  l->setWordWrap(true);
  DisableLabelAccelChar(l);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, ToQColor(colour));
  l->setPalette(p);
  return l;
}

// Caption, colours, geometry and the click handler are left to the caller.
TAppTileButton* NewButton(QWidget* parent, const char* name) {
  auto* b = new TAppTileButton(parent);
  b->setObjectName(name);
  b->setFont(MakeUiFont(11, true));
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

TfrmDiagManualUploadDialog::TfrmDiagManualUploadDialog(QWidget* owner, const std::string& storeName,
                                                       const std::string& memo)
    : TAppForm(owner) {
  setObjectName("frmDiagManualUploadDialog");
  SetCaption(ToQ(UiText("진단 로그 보내기", "Send diagnostic log")));
  SetPosition(TFormPosition::MainFormCenter);
  SetColor(clWhite);
  setFont(MakeUiFont(10, false));
  // The layout is fixed: fields start at 24 and are 412 wide, which leaves 24 on the right of 460.
  // Send ends at the same edge (316 + 120 = 436), with a gap of 8 after Cancel (196 + 112 = 308).
  SetClientSize(460, 400);
  lblTitle = NewLabel(this, "lblTitle", 14, true, 0x1F2937);
  lblTitle->setText(ToQ(UiText("진단 로그 보내기", "Send diagnostic log")));
  lblTitle->setGeometry(24, 20, 412, 28);
  lblInfo = NewLabel(this, "lblInfo", 10, false, 0x6B7280);
  lblInfo->setText(ToQ(UiText("이 POS의 로그 파일을 압축해 지원팀에 보냅니다. 증상을 메모에 적어 주세요.",
                              "The log files of this POS are packed and sent to support. Describe the problem in "
                              "the memo.")));
  lblInfo->setGeometry(24, 52, 412, 40);
  lblStoreName = NewLabel(this, "lblStoreName", 10, false, 0x888888);
  lblStoreName->setText(ToQ(UiText("매장명 (필수)", "Store name (required)")));
  lblStoreName->setGeometry(24, 100, 412, 20);
  edtStoreName = new QLineEdit(this);
  edtStoreName->setObjectName("edtStoreName");
  edtStoreName->setFont(MakeUiFont(11, false));
  // Also cuts a longer name passed in by the caller, not just typed text.
  edtStoreName->setMaxLength(kMaxStoreNameChars);
  edtStoreName->setText(ToQ(storeName));
  edtStoreName->setGeometry(24, 122, 412, 34);
  lblMemo = NewLabel(this, "lblMemo", 10, false, 0x888888);
  lblMemo->setText(ToQ(UiText("메모 (선택)", "Memo (optional)")));
  lblMemo->setGeometry(24, 166, 412, 20);
  memMemo = new QPlainTextEdit(this);
  memMemo->setObjectName("memMemo");
  memMemo->setFont(MakeUiFont(11, false));
  // QPlainTextEdit has no length limit of its own, so a long memo stays visible in full and is cut
  // in Memo().
  memMemo->setPlainText(ToQ(memo));
  memMemo->setGeometry(24, 188, 412, 120);
  btnCancel = NewButton(this, "btnCancel");
  btnCancel->SetCaption(ToQ(UiText("취소", "Cancel")));
  SetColours(btnCancel, 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x1F2937);
  btnCancel->setGeometry(196, 330, 112, 46);
  // Capturing this is enough, as the button is a child of the form and goes with it.
  btnCancel->OnClick = [this](TAppBaseButton*) { CancelClick(); };
  btnSend = NewButton(this, "btnSend");
  btnSend->SetCaption(ToQ(UiText("보내기", "Send")));
  SetColours(btnSend, 0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF);
  btnSend->setGeometry(316, 330, 120, 46);
  btnSend->OnClick = [this](TAppBaseButton*) { SendClick(); };
}

// The two strings are input and output: they fill the fields, and any result other than mrOk
// leaves them unchanged. The form has to live until both values are read.
bool TfrmDiagManualUploadDialog::Execute(QWidget* owner, std::string& storeName, std::string& memo) {
  std::unique_ptr<TfrmDiagManualUploadDialog> form(new TfrmDiagManualUploadDialog(owner, storeName, memo));
  if (ShowInPopupHost(form.get()) != mrOk) return false;
  storeName = form->StoreName();
  memo = form->Memo();
  return true;
}

std::string TfrmDiagManualUploadDialog::StoreName() const { return TrimText(FromQ(edtStoreName->text())); }

// Cut first, then trimmed: of 1005 characters that begin with 10 spaces, the first 1000 are taken
// and at most 990 remain.
std::string TfrmDiagManualUploadDialog::Memo() const {
  return TrimText(FromQ(memMemo->toPlainText().left(kMaxMemoChars)));
}

void TfrmDiagManualUploadDialog::SendClick() {
  // Tests the trimmed name, so a name of spaces alone is refused and the card stays open.
  if (StoreName().empty()) {
    AppShowMessage(UiText("매장명을 입력하세요.", "Enter the store name."));
    edtStoreName->setFocus();
    return;
  }
  SetModalResult(mrOk);
}

void TfrmDiagManualUploadDialog::CancelClick() { SetModalResult(mrCancel); }

}  // namespace varnel
