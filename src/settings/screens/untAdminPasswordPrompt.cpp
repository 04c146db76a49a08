/*
 * Asks for the admin password on a keypad card and tells the caller whether a guarded action may
 * go on. The free functions at the end build the dialog, set its mode and texts, show it modally
 * and read its state back before it is freed. Inside, buttons and keyboard lead to the same few
 * methods, which edit FDigits and redraw the stars. Confirm closes the dialog or counts a wrong
 * entry, and FWrongEntries and FLocked later tell the caller why it closed. The lock-out itself is
 * read from TAdminPasswordService whenever it matters, not kept here.
 */
#include "settings/screens/untAdminPasswordPrompt.h"

#include <memory>

#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// Counts the wrong entries in one dialog; a new dialog starts again at zero.
constexpr int kMaxWrongEntries = 5;
constexpr TColor kErrorColor = 0xEF4444;
constexpr TColor kNoteColor = 0xB45309;
// Two lines of the note's font.
constexpr int kNoteHeight = 40;

}  // namespace

TfrmAdminPasswordPrompt* TfrmAdminPasswordPrompt::CreateNew() { return new TfrmAdminPasswordPrompt(nullptr); }

TfrmAdminPasswordPrompt::TfrmAdminPasswordPrompt(QWidget* parent) : TAppCardDialog(parent) {
  SetClientSize(kClientWidth, kClientHeight);
  FCaptionLabel = AddLabel(15, true, TitleTextColor());
  FCaptionLabel->setGeometry(28, 24, 308, 28);
  FMessageLabel = AddLabel(11, false, BodyTextColor());
  FMessageLabel->setWordWrap(true);
  FMessageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Two lines of the program's font need 44 pixels; the gap above the
  // display leaves room for them.
  FMessageLabel->setGeometry(28, 58, 308, 44);

  FDisplayPanel = new TAppPanel(this);
  FDisplayPanel->SetColor(clWhite);
  FDisplayPanel->setGeometry(28, 108, 308, 56);
  FDisplayLabel = new QLabel(FDisplayPanel);
  FDisplayLabel->setObjectName("lblAdminPasswordDisplay");
  FDisplayLabel->setFont(MakeUiFont(20, true));
  FDisplayLabel->setAlignment(Qt::AlignCenter);
  FDisplayLabel->setGeometry(0, 0, 308, 56);
  QPalette pal = FDisplayLabel->palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  FDisplayLabel->setPalette(pal);
  DisableLabelAccelChar(FDisplayLabel);

  FErrorLabel = AddLabel(11, false, kErrorColor);
  FErrorLabel->setAlignment(Qt::AlignCenter);
  FErrorLabel->setGeometry(28, 170, 308, 22);

  static constexpr int kColumns[3] = {28, 134, 240};
  for (int d = 0; d <= 9; ++d) {
    TAppTileButton* b = AddButton(QString::number(d), false);
    b->setObjectName(QString("btnAdminPasswordDigit%1").arg(d));
    b->setFont(MakeUiFont(16, true));
    b->SetTag(d);
    // d is captured by value, because the loop variable is gone when the button is pressed.
    b->OnClick = [this, d](TAppBaseButton*) { AppendDigit(d); };
    FDigitButtons[static_cast<size_t>(d)] = b;
    // Digits 1 to 9 fill three columns and three rows: for 5, (5 - 1) % 3 = 1 gives x 134 and (5 -
    // 1) / 3 = 1 gives y 270. Zero does not fit this rule and is placed after the loop, in the
    // fourth row at 200 + 3 * 70 = 410.
    if (d >= 1) b->setGeometry(kColumns[(d - 1) % 3], 200 + 70 * ((d - 1) / 3), 96, 60);
  }
  FDigitButtons[0]->setGeometry(134, 410, 96, 60);
  FClearButton = AddButton(ToQ(UiText("모두 지움", "Clear")), false);
  FClearButton->setGeometry(28, 410, 96, 60);
  FClearButton->OnClick = [this](TAppBaseButton*) { ClearDigits(); };
  FDeleteButton = AddButton(ToQ(UiText("지움", "Delete")), false);
  FDeleteButton->setGeometry(240, 410, 96, 60);
  FDeleteButton->OnClick = [this](TAppBaseButton*) { DeleteDigit(); };

  FCancelButton = AddButton(ToQ(UiText("취소", "Cancel")), false);
  FCancelButton->setObjectName("btnAdminPasswordCancel");
  FCancelButton->setGeometry(28, 488, 149, 52);
  FCancelButton->OnClick = [this](TAppBaseButton*) { CancelPrompt(); };
  FOkButton = AddButton(ToQ(UiText("확인", "OK")), true);
  FOkButton->setObjectName("btnAdminPasswordOk");
  FOkButton->setGeometry(187, 488, 149, 52);
  FOkButton->OnClick = [this](TAppBaseButton*) { Confirm(); };

  FNoteLabel = AddLabel(10, false, kNoteColor);
  FNoteLabel->setObjectName("lblAdminPasswordNote");
  FNoteLabel->setWordWrap(true);
  FNoteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FNoteLabel->setGeometry(28, 552, 308, kNoteHeight);
  FNoteLabel->hide();

  // Digits, Backspace, Enter and Esc belong to the dialog whichever control has focus.
  OnKeyDown = [this](TAppForm*, int& key, Qt::KeyboardModifiers) { HandleKey(key); };
  RefreshDisplay();
}

void TfrmAdminPasswordPrompt::SetPromptCaption(const QString& caption) {
  FCaptionLabel->setText(caption);
  SetCaption(caption);
}

void TfrmAdminPasswordPrompt::SetMessage(const QString& message) { FMessageLabel->setText(message); }

// The buttons end at 540, so the plain height of 564 leaves 24 pixels below them. With a note the
// height is 564 + 40 + 12 = 616 and the note ends at 552 + 40 = 592, which leaves the same 24.
void TfrmAdminPasswordPrompt::SetNote(const QString& note) {
  FNoteLabel->setText(note);
  FNoteLabel->setVisible(!note.isEmpty());
  SetClientSize(kClientWidth, note.isEmpty() ? kClientHeight : kClientHeight + kNoteHeight + 12);
}

// Shows one star per digit, so a change to FDigits has to be followed by this call.
void TfrmAdminPasswordPrompt::RefreshDisplay() { FDisplayLabel->setText(QString(FDigits.size(), QChar('*'))); }

void TfrmAdminPasswordPrompt::SetError(const QString& text) { FErrorLabel->setText(text); }

// Ignores a digit beyond kMaxDigits without a message. An accepted digit also removes the error of
// the last attempt, whereas deleting or clearing digits leaves it standing.
void TfrmAdminPasswordPrompt::AppendDigit(int digit) {
  if (digit < 0 || digit > 9 || FDigits.size() >= kMaxDigits) return;
  FDigits += QChar('0' + digit);
  SetError(QString());
  RefreshDisplay();
}

void TfrmAdminPasswordPrompt::DeleteDigit() {
  if (!FDigits.isEmpty()) FDigits.chop(1);
  RefreshDisplay();
}

void TfrmAdminPasswordPrompt::ClearDigits() {
  FDigits.clear();
  RefreshDisplay();
}

void TfrmAdminPasswordPrompt::CancelPrompt() { SetModalResult(mrCancel); }

// With verify mode off, any non-empty entry is accepted as it stands. With it on, mrOk is reached
// only through Verify, and a wrong entry is counted and wiped so that the next attempt starts
// empty.
void TfrmAdminPasswordPrompt::Confirm() {
  if (FDigits.isEmpty()) {
    SetError(ToQ(UiText("비밀번호를 입력해 주세요.", "Enter the password.")));
    return;
  }
  if (!FVerifyMode || TAdminPasswordService::Verify(FromQ(FDigits))) {
    SetModalResult(mrOk);
    return;
  }
  ++FWrongEntries;
  FDigits.clear();
  RefreshDisplay();
  // The lock is looked up after Verify and before the count, because it closes the dialog even at
  // the first wrong entry. Without a lock, wrong entries one to four show the error and keep the
  // dialog open, and the fifth closes it.
  if (!AdminPasswordLockoutText().empty()) {
    FLocked = true;
    SetModalResult(mrCancel);
  } else if (FWrongEntries < kMaxWrongEntries) {
    SetError(ToQ(UiText("비밀번호가 맞지 않습니다.", "The password is not correct.")));
  } else {
    SetModalResult(mrCancel);
  }
}

void TfrmAdminPasswordPrompt::HandleKey(int& key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    AppendDigit(key - Qt::Key_0);
  } else if (key == Qt::Key_Backspace) {
    DeleteDigit();
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    Confirm();
  } else if (key == Qt::Key_Escape) {
    CancelPrompt();
  } else {
    return;
  }
  // Zero reports the key as used up, even when it changed nothing, such as a digit beyond the
  // limit. Keys not listed above return earlier with their value untouched.
  key = 0;
}

std::string AdminPasswordLockoutText() {
  const int remaining = TAdminPasswordService::LockRemainingSeconds();
  if (remaining <= 0) return std::string();
  // Rounds up to whole minutes, so the text never says 0: 1 second gives 60 / 60 = 1, and 61
  // seconds give 120 / 60 = 2.
  const int minutes = (remaining + 59) / 60;
  return UiTextFormat("비밀번호를 여러 번 틀려 입력이 잠겼습니다. %d분 뒤에 다시 입력해 주세요.",
                      "The password was wrong too many times, so entry is locked. Try again in %d min.", {minutes});
}

bool RequireAdminPassword(const std::string& actionLabel) {
  // Every role asks: a sub terminal checks against its own stored password.
  std::string lockout = AdminPasswordLockoutText();
  if (!lockout.empty()) {
    AppMessageDlg(lockout, mtWarning, mbOK, 0);
    return false;
  }
  std::unique_ptr<TfrmAdminPasswordPrompt> dialog(TfrmAdminPasswordPrompt::CreateNew());
  dialog->SetVerifyMode(true);
  dialog->SetPromptCaption(ToQ(UiText("관리자 비밀번호", "Admin password")));
  dialog->SetMessage(ToQ(UiTextFormat("%s: 관리자 비밀번호를 입력해 주세요.", "%s: enter the admin password.", {actionLabel})));
  // A new store's owner learns where the default is shown and changed.
  if (TAdminPasswordService::IsHashUnset())
    dialog->SetNote(ToQ(UiText("아직 기본 비밀번호를 사용 중입니다. [환경 설정] > [보안]에서 확인하고 바꿔 주세요.",
                               "The factory default password is still in use. See it and change it in Settings > "
                               "Security.")));
  // The state is copied out before reset() frees the dialog, which is gone before a message opens.
  // A plain Cancel leaves both flags false and ends without a message.
  const bool ok = dialog->ShowCardModal() == mrOk;
  const bool tooMany = !ok && dialog->WrongEntries() >= kMaxWrongEntries;
  const bool locked = !ok && dialog->Locked();
  dialog.reset();
  // The lock goes first, since the fifth wrong entry may meet one too. Its text is fetched again
  // for the time now left, and is empty if the lock has run out meanwhile.
  if (locked) {
    lockout = AdminPasswordLockoutText();
    if (!lockout.empty()) AppMessageDlg(lockout, mtWarning, mbOK, 0);
  } else if (tooMany) {
    AppMessageDlg(UiText("비밀번호가 여러 번 맞지 않아 작업을 진행하지 않았습니다.",
                         "The password was wrong several times. The action was not performed."),
                  mtWarning, mbOK, 0);
  }
  return ok;
}

bool RequireAdminPasswordFor(TAdminGuardedEntry entry, const std::string& actionLabel) {
  if (!TAdminPasswordService::IsEntryProtected(entry)) return true;
  return RequireAdminPassword(actionLabel);
}

bool PromptPasswordDigits(const std::string& caption, const std::string& prompt, std::string& digits) {
  // Cleared first, so that a Cancel does not leave the caller's old text in place. This path
  // neither looks at the lock-out nor counts wrong entries.
  digits.clear();
  std::unique_ptr<TfrmAdminPasswordPrompt> dialog(TfrmAdminPasswordPrompt::CreateNew());
  dialog->SetVerifyMode(false);
  dialog->SetPromptCaption(ToQ(caption));
  dialog->SetMessage(ToQ(prompt));
  if (dialog->ShowCardModal() != mrOk) return false;
  digits = FromQ(dialog->Digits());
  return true;
}

}  // namespace varnel
