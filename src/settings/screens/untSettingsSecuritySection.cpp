/*
 * Runs the security page: the admin password, the switches that decide where it is asked, and the
 * employee list with its PINs. The constructor builds the controls and then fills in texts and
 * state. A click handler checks its input, has the admin password entered, calls the password,
 * store or employee functions and ends in RefreshState, which rereads the stored values, so a tick
 * box goes back by itself when the password is refused or saving fails. FLoading marks such a
 * reread, and handlers return at once while it is set. LayoutSection has to follow wherever text
 * heights or the visible controls may have changed.
 */
#include "settings/screens/untSettingsSecuritySection.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <exception>

#include "core/MessageBoxCompat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "settings/AdminPasswordService.h"
#include "settings/screens/SettingsControls.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/TouchInputDialog.h"

namespace varnel {

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kTextColor = 0x1F2937;
constexpr TColor kHintColor = 0x6B7280;
// Used for the status line while the default password is still in use; RefreshState goes back to
// kTextColor once it has been changed.
constexpr TColor kAlertColor = 0xEF4444;
// A factory default the store replaced is known by its hash only: masked.
const char* const kMaskedDefault = "****";
// These two limits only fill the hint text. Whether a password is accepted is decided by
// IsValidPasswordFormat, so changing them here alone changes what the user reads and not what is
// allowed.
constexpr int kMinDigits = 4;
constexpr int kMaxDigits = 12;

// Both languages take the same two numbers in the same order, lowest first; a translation that
// swaps them would show the limits the wrong way round.
constexpr TUiTextPair kDigitsHintPair{"숫자 %d~%d자리로 입력해 주세요.", "Enter %d to %d digits."};
constexpr TUiTextPair kSecurityActionPair{"보안 설정 변경", "Change security settings"};
constexpr TUiTextPair kEmployeeActionPair{"사원 설정 변경", "Change employee settings"};
constexpr TUiTextPair kEnterNamePair{"사원 이름을 입력하세요.", "Enter an employee name."};
constexpr TUiTextPair kSelectPair{"목록에서 사원을 선택하세요.", "Select an employee in the list."};
constexpr TUiTextPair kSecuritySaveFailedPair{"보안 설정을 저장하지 못했습니다.", "Could not save the security settings."};

// Name becomes the Qt object name of the tick box, Text its caption in Korean and English.
struct TGuardText {
  const char* Name;
  TUiTextPair Text;
};
// The position in this table is the meaning of the entry: index i is cast to TAdminGuardedEntry
// when a switch is read or saved. Reordering rows without the enum would put a caption on another
// screen's switch. The loops run over chkGuards and index this table, so it needs at least as many
// rows as chkGuards has boxes.
constexpr std::array<TGuardText, 5> kGuards{{
    {"chkAdminPasswordCoupons", {"쿠폰 화면을 열 때도 관리자 비밀번호 확인", "Also ask when the Coupons screen is opened"}},
    {"chkAdminPasswordSalesHistory", {"판매 내역을 열 때도 관리자 비밀번호 확인", "Also ask when Sales History is opened"}},
    {"chkAdminPasswordMenuManagement",
     {"메뉴 관리를 열 때도 관리자 비밀번호 확인", "Also ask when Menu Management is opened"}},
    {"chkAdminPasswordSettings", {"환경 설정을 열 때도 관리자 비밀번호 확인", "Also ask when Settings is opened"}},
    {"chkAdminPasswordDiscount",
     {"판매 화면에서 할인할 때도 관리자 비밀번호 확인", "Also ask when a discount is set on the sales screen"}},
}};

// Gives "Enter 4 to 12 digits." in English; the admin password and the employee PIN share it.
std::string DigitsHint() { return UiTextFormat(kDigitsHintPair, {kMinDigits, kMaxDigits}); }

// ShownFactoryDefault returns an empty text when there is no default that can be shown, and the
// mask takes its place, so the messages never end up with empty brackets.
std::string FactoryDefaultText() {
  const std::string shown = TAdminPasswordService::ShownFactoryDefault();
  return shown.empty() ? std::string(kMaskedDefault) : shown;
}

void Warn(const std::string& text) { AppMessageDlg(text, mtWarning, mbOK, 0); }
void Inform(const std::string& text) { AppMessageDlg(text, mtInformation, mbOK, 0); }
// Shows the localized sentence for the action that failed and passes the exception along with it,
// under one common source name for this page.
void Fail(const TUiTextPair& pair, const std::exception& e) {
  ShowSettingsFailure("SettingsSecurity", pair, e, mtError);
}
// Only an explicit Yes counts; whatever else the dialog returns is taken as a no.
bool AskYes(const std::string& text) { return AppMessageDlg(text, mtConfirmation, mbYesNo, 0) == mrYes; }

// Accent picks the blue scheme and is also passed to the font; the grey scheme is for the ordinary
// employee actions. The parent owns the button, as usual in Qt.
TAppBaseButton* NewButton(QWidget* parent, const char* name, bool accent) {
  auto* b = NewNamedControl<TAppBaseButton>(parent, name);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(MakeUiFont(11, accent));
  b->SetCornerRadius(10);
  if (accent) {
    b->SetBaseColor(0x3B82F6);
    b->SetBorderColor(0x3B82F6);
    b->SetHoverColor(0x2578E9);
    b->SetPressedColor(0x1261D2);
    b->SetTextColor(kWhite);
  } else {
    b->SetBaseColor(0xF5F5F5);
    b->SetHoverColor(0xE8E8E8);
    b->SetPressedColor(0xD8D8D8);
    b->SetBorderColor(0xCCCCCC);
    b->SetTextColor(0x333333);
  }
  return b;
}

}  // namespace

// Builds one list row from name, state and PIN. In English, an inactive employee Ana without a PIN
// gives "Ana [Off] · No PIN", and an active one with a PIN gives "Ana · PIN". The PIN itself never
// appears, only whether there is one.
std::string EmployeeRowText(const TEmployee& employee) {
  std::string row = employee.Name;
  if (!employee.IsActive) row += " [" + UiText("사용 안 함", "Off") + "]";
  row += employee.HasPassword ? std::string(" · PIN") : " · " + UiText("PIN 없음", "No PIN");
  return row;
}

// The controls must exist before the texts are applied, because ApplyLanguageStrings and the
// RefreshState at its end use the widgets without null checks. No layout is done here; that comes
// with LoadSection or the first resize event.
TfraSettingsSecuritySection::TfraSettingsSecuritySection(QWidget* owner) : TAppPanel(owner) {
  setObjectName("fraSettingsSecuritySection");
  resize(756, 680);
  SetColor(kWhite);
  CreateControls();
  ApplyLanguageStrings();
}

// Creation order matters twice: it is Qt's default tab order, and lblSubTerminalNote has to stay
// the last control made, since LayoutSection takes its existence as the sign that all the others
// are there.
void TfraSettingsSecuritySection::CreateControls() {
  scrollSecurity = NewNamedControl<QScrollArea>(this, "scrollSecurity");
  scrollSecurity->setFrameShape(QFrame::NoFrame);
  scrollSecurity->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With resizing by the scroll area turned off, the content panel keeps the size LayoutSection
  // gives it, and that size decides how far the page scrolls.
  scrollSecurity->setWidgetResizable(false);
  SetAlign(scrollSecurity, TAlign::Client);
  // Created without a parent on purpose: setWidget below hands it to the scroll area, which owns
  // and deletes it from then on.
  pnlSecurityContent = NewNamedPanel(nullptr, "pnlSecurityContent", kWhite);
  scrollSecurity->setWidget(pnlSecurityContent);
  scrollSecurity->viewport()->setAutoFillBackground(true);
  QPalette vp = scrollSecurity->viewport()->palette();
  vp.setColor(QPalette::Window, Qt::white);
  scrollSecurity->viewport()->setPalette(vp);
  QWidget* c = pnlSecurityContent;

  lblSecurityTitle = NewSectionLabel(c, "lblSecurityTitle", 16, true, kTextColor);
  lblAdminPasswordHeading = NewSectionLabel(c, "lblAdminPasswordHeading", 13, true, kTextColor);
  lblAdminPasswordStatus = NewSectionLabel(c, "lblAdminPasswordStatus", 11, false, kTextColor);
  btnChangeAdminPassword = NewButton(c, "btnChangeAdminPassword", true);
  btnChangeAdminPassword->OnClick = [this](TAppBaseButton*) { HandleChangePasswordClick(); };
  lblGuardHeading = NewSectionLabel(c, "lblGuardHeading", 13, true, kTextColor);
  lblAlwaysAskedNote = NewSectionLabel(c, "lblAlwaysAskedNote", 11, false, kTextColor);
  // The lambda copies the content pointer, and the tick boxes it makes become children of that
  // panel.
  auto check = [c](const char* name) {
    auto* box = NewNamedControl<QCheckBox>(c, name);
    box->setFont(MakeUiFont(11, false));
    SetTextColorOf(box, kTextColor);
    return box;
  };
  chkAdminPasswordCartRemoval = check("chkAdminPasswordCartRemoval");
  // The signal is clicked and not toggled: Qt emits clicked for a user's action but not for
  // setChecked, so RefreshState can set the boxes without starting a password prompt.
  connect(chkAdminPasswordCartRemoval, &QCheckBox::clicked, this, [this] { HandleCartRemovalClick(); });
  lblCartRemovalHint = NewSectionLabel(c, "lblCartRemovalHint", 10, false, kHintColor);
  // The index is captured by value, so each box keeps its own number after the loop has ended.
  // That number is what HandleGuardClick turns back into the guarded entry.
  for (int i = 0; i < static_cast<int>(chkGuards.size()); ++i) {
    chkGuards[i] = check(kGuards[i].Name);
    chkGuards[i]->setProperty("tag", i);
    connect(chkGuards[i], &QCheckBox::clicked, this, [this, i] { HandleGuardClick(i); });
  }
  lblGuardHint = NewSectionLabel(c, "lblGuardHint", 10, false, kHintColor);
  lblEmployeesHeading = NewSectionLabel(c, "lblEmployeesHeading", 13, true, kTextColor);
  chkEmployeeFeatureEnabled = check("chkEmployeeFeatureEnabled");
  connect(chkEmployeeFeatureEnabled, &QCheckBox::clicked, this, [this] { HandleEmployeeFeatureClick(); });
  lblEmployeeFeatureHint = NewSectionLabel(c, "lblEmployeeFeatureHint", 10, false, kHintColor);
  lstEmployees = NewNamedControl<QListWidget>(c, "lstEmployees");
  lstEmployees->setFont(MakeUiFont(11, false));
  edtEmployeeName = NewNamedControl<QLineEdit>(c, "edtEmployeeName");
  edtEmployeeName->setFont(MakeUiFont(11, false));
  btnEmployeeAdd = NewButton(c, "btnEmployeeAdd", false);
  btnEmployeeAdd->OnClick = [this](TAppBaseButton*) { HandleAddClick(); };
  btnEmployeeRename = NewButton(c, "btnEmployeeRename", false);
  btnEmployeeRename->OnClick = [this](TAppBaseButton*) { HandleRenameClick(); };
  btnEmployeeDelete = NewButton(c, "btnEmployeeDelete", false);
  btnEmployeeDelete->OnClick = [this](TAppBaseButton*) { HandleDeleteClick(); };
  btnEmployeeToggle = NewButton(c, "btnEmployeeToggle", false);
  btnEmployeeToggle->OnClick = [this](TAppBaseButton*) { HandleToggleClick(); };
  btnEmployeeSetPin = NewButton(c, "btnEmployeeSetPin", false);
  btnEmployeeSetPin->OnClick = [this](TAppBaseButton*) { HandleSetPinClick(); };
  btnEmployeeClearPin = NewButton(c, "btnEmployeeClearPin", false);
  btnEmployeeClearPin->OnClick = [this](TAppBaseButton*) { HandleClearPinClick(); };
  lblEmployeeHint = NewSectionLabel(c, "lblEmployeeHint", 10, false, kHintColor);
  lblSubTerminalNote = NewSectionLabel(c, "lblSubTerminalNote", 11, false, kTextColor);
}

void TfraSettingsSecuritySection::ApplyLanguageStrings() {
  ApplySectionTexts({
      {lblSecurityTitle, "보안", "Security"},
      {lblAdminPasswordHeading, "관리자 비밀번호", "Admin password"},
      {btnChangeAdminPassword, "비밀번호 변경", "Change password"},
      {lblGuardHeading, "비밀번호 확인 대상", "When the password is asked"},
      {lblAlwaysAskedNote, "주문 취소와 결제 환불은 항상 관리자 비밀번호를 확인합니다.",
       "Cancelling an order and refunding a payment always ask for the admin password."},
      {chkAdminPasswordCartRemoval, "장바구니에서 품목을 뺄 때도 관리자 비밀번호 확인",
       "Also ask when items are taken out of the cart"},
      {lblCartRemovalHint, "품목 삭제, 수량 줄이기, 입력한 주문 전체 취소에 적용됩니다.",
       "Applies to deleting an item, lowering a quantity and discarding the entered order."},
      {lblGuardHint,
       "다른 화면에서 들어올 때마다 확인합니다. 쿠폰 추가·수정·발급·폐기·인쇄는 항상 확인합니다. 환경 설정 확인을 켜면 "
       "비밀번호 없이는 환경 설정을 열 수 없고, 비밀번호를 잊으면 지원 요청이 필요합니다.",
       "The password is asked each time the screen is opened from another screen. Adding, editing, issuing, voiding "
       "and printing coupons always ask. With the Settings check on, Settings cannot be opened without the password; "
       "a forgotten password needs support."},
      {lblEmployeesHeading, "사원", "Employees"},
      {chkEmployeeFeatureEnabled, "사원 기능 사용", "Use employee feature"},
      {lblEmployeeFeatureHint, "끄면 판매·테이블에서 사원을 고르지 않고, 마감·속보의 사원별 매출도 숨깁니다.",
       "When off, sales and tables do not ask for an employee, and closing/quick reports hide sales by employee."},
      {btnEmployeeAdd, "추가", "Add"},
      {btnEmployeeRename, "이름 변경", "Rename"},
      {btnEmployeeDelete, "삭제", "Delete"},
      {btnEmployeeToggle, "사용 전환", "Toggle"},
      {btnEmployeeSetPin, "비밀번호 설정", "Set PIN"},
      {btnEmployeeClearPin, "비밀번호 지우기", "Clear PIN"},
      {edtEmployeeName, "사원 이름", "Employee name"},
      {lblEmployeeHint,
       "사원을 등록하면 판매·테이블 진입 시 선택할 수 있습니다. 삭제는 목록에서 빼고 과거 주문의 사원 기록은 남습니다. "
       "사용 전환은 일시 중지용입니다. 비밀번호는 관리자 비밀번호와 별도입니다. 메인 POS에서만 추가·변경합니다.",
       "Registered employees can be chosen when starting a sale or table. Delete removes them from the list; past "
       "order employee snapshots stay. Toggle is for temporary off. Their PIN is separate from the admin password. "
       "Add and change them on the main POS only."},
      {lblSubTerminalNote, "관리자 비밀번호는 메인 POS에서 설정하고 메인 POS에서만 확인합니다.",
       "The admin password is set on the main POS and asked on the main POS only."},
  });
  // The guard captions come from the table, so a new row there needs no second text here.
  for (size_t i = 0; i < chkGuards.size(); ++i) TSectionText(chkGuards[i], kGuards[i].Text).Apply();
  // The status line and the employee rows are put together in RefreshState from localized parts,
  // so a language change has to run it too or they would stay in the old language.
  RefreshState();
}

void TfraSettingsSecuritySection::LoadSection() {
  // Texts and state go first, because the layout measures the label heights from the current text
  // and skips the employee controls if they were hidden.
  ApplyLanguageStrings();
  LayoutSection();
}

// Brings the page in line with what is stored. Handlers call it after success, refusal and failure
// alike, as the box the user tapped has already flipped and only this reread puts it right.
void TfraSettingsSecuritySection::RefreshState() {
  // Sets FLoading for the rest of this function and releases it when the scope ends, so the
  // handlers ignore events caused by the updates below, even if one of the calls throws.
  TSectionFlagScope loading(FLoading);
  const bool applies = TAdminPasswordService::AppliesToTerminal();
  if (TAdminPasswordService::IsHashUnset()) {
    lblAdminPasswordStatus->setText(ToQ(UiTextFormat(
        "기본 비밀번호(%s)를 사용 중입니다. 변경한 뒤 사용해 주세요.",
        "The default password (%s) is in use. Change it before use.", {FactoryDefaultText()})));
    SetTextColorOf(lblAdminPasswordStatus, kAlertColor);
  } else {
    lblAdminPasswordStatus->setText(ToQ(UiText("비밀번호를 변경해 사용 중입니다.", "A changed password is in use.")));
    SetTextColorOf(lblAdminPasswordStatus, kTextColor);
  }
  // The boxes take their value from the services and not from the last click, which is how a
  // cancelled change is undone.
  chkAdminPasswordCartRemoval->setChecked(TAdminPasswordService::IsCartRemovalGuarded());
  for (size_t i = 0; i < chkGuards.size(); ++i)
    chkGuards[i]->setChecked(TAdminPasswordService::IsEntryProtected(static_cast<TAdminGuardedEntry>(i)));
  chkEmployeeFeatureEnabled->setChecked(TStoreContextService::IsEmployeeFeatureEnabled());

  // The password change stays open on a sub terminal: the guard asks there too.
  btnChangeAdminPassword->setEnabled(true);
  // Where the admin password does not apply to this terminal, the switches and employee actions
  // stay readable but cannot be used. ConfirmEmployeeChange checks the same condition again before
  // employee data is changed.
  chkAdminPasswordCartRemoval->setEnabled(applies);
  for (QCheckBox* box : chkGuards) box->setEnabled(applies);
  chkEmployeeFeatureEnabled->setEnabled(applies);
  edtEmployeeName->setEnabled(applies);
  for (TAppBaseButton* b : {btnEmployeeAdd, btnEmployeeRename, btnEmployeeDelete, btnEmployeeToggle,
                            btnEmployeeSetPin, btnEmployeeClearPin})
    b->setEnabled(applies);
  lblSubTerminalNote->setVisible(false);

  RefreshEmployeeList();
  // Uses the value just loaded from the store, so a click on the feature box that was refused does
  // not hide the employee list.
  const bool listed = chkEmployeeFeatureEnabled->isChecked();
  // The element type is written out because the list mixes several widget classes, from which the
  // compiler could not deduce one common type.
  for (QWidget* w : std::initializer_list<QWidget*>{lstEmployees, edtEmployeeName, btnEmployeeAdd, btnEmployeeRename,
                                                    btnEmployeeDelete, btnEmployeeToggle, btnEmployeeSetPin,
                                                    btnEmployeeClearPin, lblEmployeeHint})
    w->setVisible(listed);
}

// Rebuilds the list while keeping the selection on the same employee. FEmployeeIds runs parallel
// to the rows: row n of the widget is the employee with id FEmployeeIds[n], so the two must always
// be filled together.
void TfraSettingsSecuritySection::RefreshEmployeeList() {
  // The selection is remembered by id because row numbers shift: if row 2 is selected and the
  // employee in row 0 is deleted, the same person is found again in row 1. This has to be read
  // before the list is cleared.
  std::string selected;
  const int row = lstEmployees->currentRow();
  if (row >= 0 && row < static_cast<int>(FEmployeeIds.size())) selected = FEmployeeIds[row];
  std::vector<TEmployee> employees;
  // Read before anything is cleared, so if this throws, the old rows and their ids still match
  // each other.
  ListEmployees(employees);
  lstEmployees->setUpdatesEnabled(false);
  lstEmployees->clear();
  FEmployeeIds.clear();
  for (const TEmployee& e : employees) {
    FEmployeeIds.push_back(e.Id);
    lstEmployees->addItem(ToQ(EmployeeRowText(e)));
  }
  // Selects the remembered employee again. If that id is gone, after a delete for example, no row
  // is set here.
  for (size_t i = 0; i < FEmployeeIds.size(); ++i)
    if (!selected.empty() && FEmployeeIds[i] == selected) lstEmployees->setCurrentRow(static_cast<int>(i));
  lstEmployees->setUpdatesEnabled(true);
}

// Places the controls from top to bottom with y as the running position. Positions are worked out
// anew on each call, so it can be run as often as needed after a text, size or visibility change.
void TfraSettingsSecuritySection::LayoutSection() {
  // The last control made in CreateControls. A resize that arrives before it exists is ignored, as
  // the pointers used below would still be null.
  if (!lblSubTerminalNote) return;
  const int panelWidth = scrollSecurity->viewport()->width();
  // Leaves a margin of 20 on both sides: a viewport 756 wide gives W = 716. The lower limit of 120
  // keeps the width positive when the panel is still tiny or has no size yet.
  const int W = std::max(panelWidth - 40, 120);
  int y = 12;
  // Places a text at the height measured for width W and moves y past it plus the gap.
  // Translations differ in length, so fixed label heights would cut off the longer ones.
  auto label = [&](QLabel* l, int minHeight, int after) {
    const int h = MeasureLabelHeight(l, minHeight, W);
    SetControlBounds(l, 20, y, W, h);
    y += h + after;
  };
  auto box = [&](QWidget* w) {
    SetControlBounds(w, 20, y, W, 32);
    y += 34;
  };
  label(lblSecurityTitle, 28, 12);
  label(lblAdminPasswordHeading, 22, 8);
  label(lblAdminPasswordStatus, 40, 8);
  SetControlBounds(btnChangeAdminPassword, 20, y, std::min(btnChangeAdminPassword->MeasureWidth(180), W), 44);
  y += 68;
  label(lblGuardHeading, 22, 8);
  label(lblAlwaysAskedNote, 40, 8);
  box(chkAdminPasswordCartRemoval);
  label(lblCartRemovalHint, 40, 8);
  for (QCheckBox* b : chkGuards) box(b);
  label(lblGuardHint, 60, 24);
  label(lblEmployeesHeading, 22, 8);
  box(chkEmployeeFeatureEnabled);
  label(lblEmployeeFeatureHint, 40, 8);
  // The employee block takes no room while the feature is off. Plain isVisible would not do here,
  // since Qt also reports false for a widget whose parent is not shown yet.
  if (!IsHiddenOnPurpose(lstEmployees)) {
    SetControlBounds(lstEmployees, 20, y, W, 140);
    y += 148;
    // With W = 716 the edit is 616 wide and ends at 636, and the Add button starts 8 further on at
    // 644. In very narrow panels the edit keeps at least 80.
    const int editWidth = std::max(W - 100, 80);
    SetControlBounds(edtEmployeeName, 20, y, editWidth, 36);
    SetControlBounds(btnEmployeeAdd, editWidth + 28, y, std::min(btnEmployeeAdd->MeasureWidth(90), 100), 36);
    y += 44;
    int x = 20;
    bool first = true;
    // Lays the action buttons out in a row that wraps, as their widths depend on the language.
    for (TAppBaseButton* b : {btnEmployeeRename, btnEmployeeDelete, btnEmployeeToggle, btnEmployeeSetPin,
                              btnEmployeeClearPin}) {
      const int width = std::min(b->MeasureWidth(80), W);
      // A button that would pass the right margin starts a new row. With W = 716 the limit is 736:
      // five buttons 160 wide start at 20, 188, 356 and 524, while the fifth would run from 692 to
      // 852 and so goes to x = 20, 52 lower.
      if (!first && x + width > 20 + W) {
        x = 20;
        y += 52;
      }
      SetControlBounds(b, x, y, width, 44);
      x += width + 8;
      first = false;
    }
    // Steps past the last button row, which the loop leaves y standing on.
    y += 52;
    label(lblEmployeeHint, 60, 12);
  }
  if (!IsHiddenOnPurpose(lblSubTerminalNote)) label(lblSubTerminalNote, 40, 12);
  // The content is at least as high as the viewport, so a short page fills it, and a longer one
  // becomes scrollable. Its width equals the viewport's, which matters because the horizontal
  // scroll bar is switched off.
  pnlSecurityContent->resize(panelWidth, std::max(y, scrollSecurity->viewport()->height()));
}

void TfraSettingsSecuritySection::resizeEvent(QResizeEvent* event) {
  // The base class handles the event first, because LayoutSection then reads the width of the
  // scroll viewport inside this panel.
  TAppPanel::resizeEvent(event);
  LayoutSection();
}

// ---- admin password ----

void TfraSettingsSecuritySection::HandleChangePasswordClick() {
  // Takes the current password, then the new one twice. Leaving at any step before ChangePassword
  // keeps the stored password as it was. No separate admin prompt is needed, as knowing the
  // current password is the condition here.
  if (FLoading) return;
  const std::string hint = DigitsHint();
  std::string current;
  if (!PromptPasswordDigits(UiText("현재 비밀번호", "Current password"),
                            UiText("현재 관리자 비밀번호를 입력해 주세요.", "Enter the current admin password."),
                            current))
    return;
  // Checked before the new password is asked, so the user does not type it twice for nothing.
  if (!TAdminPasswordService::Verify(current)) {
    // During a lockout this text is not empty and replaces the plain "not correct" message, which
    // would otherwise suggest trying again at once.
    const std::string lockout = AdminPasswordLockoutText();
    Warn(!lockout.empty() ? lockout
                          : UiText("현재 비밀번호가 맞지 않습니다.", "The current password is not correct."));
    return;
  }
  std::string next;
  if (!PromptPasswordDigits(UiText("새 비밀번호", "New password"), hint, next)) return;
  // The format is checked before the comparison with the default, so that comparison only sees
  // input of a valid form.
  if (!TAdminPasswordService::IsValidPasswordFormat(next)) {
    Warn(hint);
    return;
  }
  // Choosing the default again would leave the store with a password that counts as not changed,
  // so it is refused even though its form is accepted.
  if (TAdminPasswordService::IsFactoryDefault(next)) {
    Warn(UiTextFormat("기본 비밀번호(%s)는 새 비밀번호로 쓸 수 없습니다.",
                      "The default password (%s) cannot be the new password.", {FactoryDefaultText()}));
    return;
  }
  std::string again;
  if (!PromptPasswordDigits(UiText("새 비밀번호 확인", "Confirm new password"),
                            UiText("새 비밀번호를 한 번 더 입력해 주세요.", "Enter the new password again."), again))
    return;
  if (again != next) {
    Warn(UiText("새 비밀번호가 서로 다릅니다. 비밀번호를 변경하지 않았습니다.",
                "The new passwords do not match. The password was not changed."));
    return;
  }
  try {
    // The current password is passed along with the new one. Only kChanged counts as success: any
    // other result gives a warning, and an exception is reported as a failed save.
    if (TAdminPasswordService::ChangePassword(current, next) == TAdminPasswordService::kChanged)
      Inform(UiText("관리자 비밀번호를 변경했습니다.", "The admin password was changed."));
    else
      Warn(UiText("관리자 비밀번호를 변경하지 못했습니다.", "The admin password could not be changed."));
  } catch (const std::exception& e) {
    Fail({"관리자 비밀번호를 저장하지 못했습니다.", "Could not save the admin password."}, e);
  }
  RefreshState();
  // The status line may have switched to a text of another length, so the labels are measured
  // again.
  LayoutSection();
}

// ---- switches ----

void TfraSettingsSecuritySection::HandleCartRemovalClick() {
  if (FLoading) return;
  // Qt has already flipped the box when clicked arrives, so this is the wanted value. It is read
  // before the password prompt, and the stored value stays as it was until that prompt has been
  // passed.
  const bool on = chkAdminPasswordCartRemoval->isChecked();
  try {
    if (RequireAdminPassword(UiText(kSecurityActionPair))) TAdminPasswordService::SetCartRemovalGuarded(on);
  } catch (const std::exception& e) {
    Fail(kSecuritySaveFailedPair, e);
  }
  // Runs in every case: after a save it confirms the tick, after a refusal or an error it takes it
  // back.
  RefreshState();
}

// Serves all the guard boxes; entry is the index from CreateControls and has to be valid for both
// chkGuards and TAdminGuardedEntry.
void TfraSettingsSecuritySection::HandleGuardClick(int entry) {
  if (FLoading) return;
  const auto guarded = static_cast<TAdminGuardedEntry>(entry);
  const bool on = chkGuards[entry]->isChecked();
  // Only switching on the check for Settings asks this extra question, because it can lock the
  // store out of this very page. Switching it off, or changing another guard, goes straight to the
  // password.
  if (guarded == TAdminGuardedEntry::ageSettings && on &&
      AppMessageDlg(UiText("이 확인을 켜면 관리자 비밀번호 없이는 환경 설정을 열 수 없습니다. 비밀번호를 잊으면 POS에서 "
                           "되돌릴 수 없고 지원 요청이 필요합니다. 켤까요?",
                           "With this check on, Settings cannot be opened without the admin password. A forgotten "
                           "password cannot be reset on the POS and needs support. Turn it on?"),
                    mtWarning, mbYesNo, 0) != mrYes) {
    // The box is already ticked on screen although nothing was saved, so it has to be reset before
    // leaving.
    RefreshState();
    return;
  }
  try {
    if (RequireAdminPassword(UiText(kSecurityActionPair))) TAdminPasswordService::SetEntryProtected(guarded, on);
  } catch (const std::exception& e) {
    Fail(kSecuritySaveFailedPair, e);
  }
  RefreshState();
}

void TfraSettingsSecuritySection::HandleEmployeeFeatureClick() {
  if (FLoading) return;
  const bool on = chkEmployeeFeatureEnabled->isChecked();
  // Declared outside the try block because the layout decision at the end needs it after a failure
  // too.
  bool passed = false;
  try {
    passed = RequireAdminPassword(UiText(kEmployeeActionPair));
    if (passed) TStoreContextService::SetEmployeeFeatureEnabled(on);
  } catch (const std::exception& e) {
    Fail({"사원 설정을 저장하지 못했습니다.", "Could not save the employee settings."}, e);
  }
  RefreshState();
  // Showing or hiding the employee block moves what is below it. Without a passed password nothing
  // was changed, so the old positions still fit.
  if (passed) LayoutSection();
}

// ---- employees ----

bool TfraSettingsSecuritySection::ConfirmEmployeeChange() {
  // The common gate of the employee handlers. The terminal is checked first, so nobody is asked
  // for a password on a terminal where the change is not allowed anyway.
  if (!TAdminPasswordService::AppliesToTerminal()) {
    Warn(UiText("사원은 메인 POS에서만 추가·변경할 수 있습니다.", "Employees can be added or changed on the main POS only."));
    return false;
  }
  return RequireAdminPassword(UiText(kEmployeeActionPair));
}

// Fills employee from the store and not from the row text, so callers work with current data. On
// false they must stop, as employee may then not be filled.
bool TfraSettingsSecuritySection::SelectedEmployee(TEmployee& employee) {
  const int row = lstEmployees->currentRow();
  // currentRow is -1 when nothing is selected. The upper bound keeps the index inside
  // FEmployeeIds.
  if (row < 0 || row >= static_cast<int>(FEmployeeIds.size())) {
    Warn(UiText(kSelectPair));
    return false;
  }
  return GetEmployee(FEmployeeIds[row], employee);
}

void TfraSettingsSecuritySection::HandleAddClick() {
  if (FLoading) return;
  // Trimmed first, so a name made only of spaces counts as empty and is refused before the
  // password is asked.
  const std::string name = TrimText(FromQ(edtEmployeeName->text()));
  if (name.empty()) {
    Warn(UiText(kEnterNamePair));
    return;
  }
  if (!ConfirmEmployeeChange()) return;
  try {
    TEmployee employee;
    employee.Name = name;
    // Puts the new employee at the end of the list: with three listed, the new one gets 4.
    employee.SortOrder = static_cast<int32_t>(FEmployeeIds.size()) + 1;
    employee.IsActive = true;
    std::string id;
    SaveEmployee(employee, id);
    // Cleared only after the save has gone through; if it throws, the typed name stays in the
    // field for another try.
    edtEmployeeName->clear();
  } catch (const std::exception& e) {
    Fail({"사원을 추가하지 못했습니다.", "Could not add the employee."}, e);
  }
  RefreshState();
  LayoutSection();
}

void TfraSettingsSecuritySection::HandleRenameClick() {
  if (FLoading) return;
  TEmployee employee;
  if (!SelectedEmployee(employee)) return;
  // The dialog edits this string in place, so the user starts from the present name.
  std::string name = employee.Name;
  if (!ShowTouchInputDialog(UiText("이름 변경", "Rename"), UiText("사원 이름", "Employee name"), name, false)) return;
  name = TrimText(name);
  if (name.empty()) {
    Warn(UiText(kEnterNamePair));
    return;
  }
  // Asked only once the new name is known to be usable, so a cancelled or empty input costs no
  // password entry.
  if (!ConfirmEmployeeChange()) return;
  try {
    // Goes by the id and not by the row, so it does not depend on the order of the list.
    RenameEmployee(employee.Id, name);
  } catch (const std::exception& e) {
    Fail({"사원 이름을 바꾸지 못했습니다.", "Could not rename the employee."}, e);
  }
  RefreshState();
}

void TfraSettingsSecuritySection::HandleDeleteClick() {
  if (FLoading) return;
  TEmployee employee;
  if (!SelectedEmployee(employee)) return;
  // The question names the employee, so a wrong selection can still be noticed before the password
  // prompt.
  if (!AskYes(UiTextFormat("「%s」사원을 삭제할까요? 목록에서 빠지고, 과거 주문의 사원 기록은 남습니다.",
                           "Delete employee \"%s\"? They leave the list; past order employee snapshots stay.",
                           {employee.Name})))
    return;
  if (!ConfirmEmployeeChange()) return;
  try {
    DeleteEmployee(employee.Id);
  } catch (const std::exception& e) {
    Fail({"사원을 삭제하지 못했습니다.", "Could not delete the employee."}, e);
  }
  RefreshState();
  // Follows the refresh so that positions are computed from the state the page now shows.
  LayoutSection();
}

void TfraSettingsSecuritySection::HandleToggleClick() {
  if (FLoading) return;
  TEmployee employee;
  if (!SelectedEmployee(employee)) return;
  if (!ConfirmEmployeeChange()) return;
  try {
    // Flips the state that SelectedEmployee has just read: an active employee is switched off and
    // gets the "[Off]" mark in the list after the refresh, and the next use switches them on
    // again.
    SetEmployeeActive(employee.Id, !employee.IsActive);
  } catch (const std::exception& e) {
    Fail({"사원 상태를 바꾸지 못했습니다.", "Could not update the employee."}, e);
  }
  RefreshState();
}

void TfraSettingsSecuritySection::HandleSetPinClick() {
  if (FLoading) return;
  TEmployee employee;
  if (!SelectedEmployee(employee)) return;
  // Here the admin password comes before the PIN prompts, so a new PIN can only be typed after the
  // admin password has been accepted.
  if (!ConfirmEmployeeChange()) return;
  const std::string hint = DigitsHint();
  std::string pin;
  if (!PromptPasswordDigits(UiText("사원 비밀번호", "Employee PIN"), hint, pin)) return;
  // The PIN follows the same format rule as the admin password, which is why both can show the
  // same hint.
  if (!TAdminPasswordService::IsValidPasswordFormat(pin)) {
    Warn(hint);
    return;
  }
  std::string again;
  if (!PromptPasswordDigits(UiText("사원 비밀번호 확인", "Confirm employee PIN"),
                            UiText("비밀번호를 한 번 더 입력해 주세요.", "Enter the PIN again."), again))
    return;
  // The second entry catches typing errors; on a mismatch the employee keeps the PIN state they
  // had.
  if (again != pin) {
    Warn(UiText("비밀번호가 서로 다릅니다. 저장하지 않았습니다.", "The PINs do not match. Nothing was saved."));
    return;
  }
  try {
    SetEmployeePassword(employee.Id, pin);
    // Refreshed before the message, so the row already shows the PIN mark behind the dialog. The
    // catch block has its own refresh for the case that saving fails.
    RefreshState();
    Inform(UiText("사원 비밀번호를 저장했습니다.", "The employee PIN was saved."));
  } catch (const std::exception& e) {
    Fail({"사원 비밀번호를 저장하지 못했습니다.", "Could not save the employee PIN."}, e);
    RefreshState();
  }
}

void TfraSettingsSecuritySection::HandleClearPinClick() {
  if (FLoading) return;
  TEmployee employee;
  if (!SelectedEmployee(employee)) return;
  // Asks first because the employee can afterwards be selected without a PIN. A no ends the action
  // before the admin password is needed.
  if (!AskYes(UiText("이 사원의 비밀번호를 지울까요? 비밀번호 없이 선택할 수 있게 됩니다.",
                     "Clear this employee PIN? They can be selected without a PIN.")))
    return;
  if (!ConfirmEmployeeChange()) return;
  try {
    SetEmployeePassword(employee.Id, "");
  } catch (const std::exception& e) {
    Fail({"사원 비밀번호를 지우지 못했습니다.", "Could not clear the employee PIN."}, e);
  }
  // Rereads the list after success and failure alike, so the PIN mark in the row shows what was
  // really stored.
  RefreshState();
}

}  // namespace varnel
