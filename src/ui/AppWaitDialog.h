#pragma once
// The toolkit's side of core/UserWait.h. For a quiet first moment the
// screen simply keeps living with user input held back (so a second tap
// cannot start the same request again); once the wait lasts, a card shows
// the caption, a status line and Cancel (none for work that cannot be
// abandoned). The card closes by itself when the work ends. Once the program
// is asked to stop (core/ProgramStop.h) a wait that can be abandoned ends at
// once, as if the user had cancelled it; one that cannot waits for its work.
#include <QLabel>
#include <QTimer>

#include <functional>
#include <string>

#include "core/UserWait.h"
#include "ui/AppCardDialog.h"

namespace varnel {

class TAppWaitDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  TAppWaitDialog(const std::string& caption, const TUserWork& work, std::function<bool()> done);
  ~TAppWaitDialog() override;

  QLabel* CaptionLabel() const { return FCaptionLabel; }
  QLabel* StatusLabel() const { return FStatusLabel; }
  TAppTileButton* CancelButton() const { return FCancelButton; }
  bool WorkEnded() const { return FDone && FDone(); }
  bool Cancelled() const { return FCancelled; }

  // How often the card looks at the work.
  static constexpr int kLookMs = 20;

 private:
  void Look();
  void CancelClick();

  std::function<std::string()> FStatus;
  std::function<bool()> FDone;
  bool FCancellable = true;
  QLabel* FCaptionLabel = nullptr;
  QLabel* FStatusLabel = nullptr;
  TAppTileButton* FCancelButton = nullptr;
  QTimer* FTimer = nullptr;
  bool FCancelled = false;
};

class TQtUserWait final : public IUserWait {
 public:
  // How long the screen waits before the card shows.
  static constexpr int kQuietMs = 400;
  bool Wait(const std::string& caption, const TUserWork& work, const std::function<bool()>& done) override;
  bool WaitBriefly(int maxMs, const std::function<bool()>& done) override;
  // The card of the wait in progress, or nullptr (tests).
  static TAppWaitDialog* Current();
  // A wait is in progress, in its quiet moment or with its card.
  static bool Waiting();
};

}  // namespace varnel
