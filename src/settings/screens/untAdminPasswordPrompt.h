#pragma once
// The admin password guard that protected screens and actions call before
// they go on, and the keypad card dialog behind it. The guard asks on every
// terminal role against this terminal's stored password; the store's
// switches decide only which screens and actions are guarded at all.
#include <QLabel>
#include <QString>

#include <array>
#include <string>

#include "settings/AdminPasswordService.h"
#include "ui/AppCardDialog.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmAdminPasswordPrompt : public TAppCardDialog {
  Q_OBJECT
 public:
  explicit TfrmAdminPasswordPrompt(QWidget* parent = nullptr);
  // The dialog without an owner; the caller sets it up, shows it with
  // ShowCardModal and frees it.
  static TfrmAdminPasswordPrompt* CreateNew();

  static constexpr int kMaxDigits = 12;
  static constexpr int kClientWidth = 364;
  static constexpr int kClientHeight = 564;

  // When set, OK checks the digits through the admin password service.
  void SetVerifyMode(bool value) { FVerifyMode = value; }
  bool VerifyMode() const { return FVerifyMode; }
  void SetPromptCaption(const QString& caption);
  void SetMessage(const QString& message);
  // A line under the buttons (the dialog grows for it); none when empty.
  void SetNote(const QString& note);

  // The dialog's events, as the keys and buttons raise them.
  void AppendDigit(int digit);
  void DeleteDigit();
  void ClearDigits();
  void Confirm();
  void CancelPrompt();

  QString Digits() const { return FDigits; }
  int WrongEntries() const { return FWrongEntries; }
  bool Locked() const { return FLocked; }

  QLabel* CaptionLabel() const { return FCaptionLabel; }
  QLabel* MessageLabel() const { return FMessageLabel; }
  TAppPanel* DisplayPanel() const { return FDisplayPanel; }
  QLabel* DisplayLabel() const { return FDisplayLabel; }
  QLabel* ErrorLabel() const { return FErrorLabel; }
  QLabel* NoteLabel() const { return FNoteLabel; }
  TAppTileButton* DigitButton(int digit) const { return FDigitButtons.at(static_cast<size_t>(digit)); }
  TAppTileButton* ClearButton() const { return FClearButton; }
  TAppTileButton* DeleteButton() const { return FDeleteButton; }
  TAppTileButton* CancelButton() const { return FCancelButton; }
  TAppTileButton* OkButton() const { return FOkButton; }

 private:
  void RefreshDisplay();
  void SetError(const QString& text);
  void HandleKey(int& key);

  QLabel* FCaptionLabel = nullptr;
  QLabel* FMessageLabel = nullptr;
  TAppPanel* FDisplayPanel = nullptr;
  QLabel* FDisplayLabel = nullptr;
  QLabel* FErrorLabel = nullptr;
  QLabel* FNoteLabel = nullptr;
  std::array<TAppTileButton*, 10> FDigitButtons{};
  TAppTileButton* FClearButton = nullptr;
  TAppTileButton* FDeleteButton = nullptr;
  TAppTileButton* FCancelButton = nullptr;
  TAppTileButton* FOkButton = nullptr;
  QString FDigits;
  bool FVerifyMode = false;
  int FWrongEntries = 0;
  bool FLocked = false;
};

// True when the action may go on: the right admin password was entered.
// False on Cancel, while entry is locked, or after repeated wrong entries
// (each with its message). The label names the action, already localised.
bool RequireAdminPassword(const std::string& actionLabel);
// True without asking when the store has not switched the entry's guard on;
// otherwise RequireAdminPassword.
bool RequireAdminPasswordFor(TAdminGuardedEntry entry, const std::string& actionLabel);
// The same dialog without checking: true and the digits on OK with at
// least one digit; false and empty digits on Cancel.
bool PromptPasswordDigits(const std::string& caption, const std::string& prompt, std::string& digits);
// The lock-out message, or empty text when entry is not locked.
std::string AdminPasswordLockoutText();

}  // namespace varnel
