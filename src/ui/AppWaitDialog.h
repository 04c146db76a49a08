#pragma once
// The card of a wait the user started (core/UserWait.h): the caption, a
// status line and Cancel, while the work runs on a worker thread and the UI
// thread goes on serving the screen.
#include <QLabel>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "core/UserWait.h"
#include "ui/AppCardDialog.h"

namespace varnel {

class TBackgroundWorker;

class TAppWaitDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  using TWork = TUserWork;

  // True once the work ended; false when the user cancelled first.
  static bool Execute(const std::string& caption, TWork work);

  TAppWaitDialog(const std::string& caption, TWork work);
  ~TAppWaitDialog() override;

  QLabel* CaptionLabel() const { return FCaptionLabel; }
  QLabel* StatusLabel() const { return FStatusLabel; }
  TAppTileButton* CancelButton() const { return FCancelButton; }
  bool WorkEnded() const;
  // How often the card looks at the work.
  static constexpr int kLookMs = 100;

 private:
  void Look();
  void CancelClick();

  TWork FWork;
  std::unique_ptr<TBackgroundWorker> FWorker;
  QLabel* FCaptionLabel = nullptr;
  QLabel* FStatusLabel = nullptr;
  TAppTileButton* FCancelButton = nullptr;
  QTimer* FTimer = nullptr;
  bool FCancelled = false;
};

// Makes the card the program's user wait (RunUserWait), and takes it back.
void InstallAppWaitDialog();
void UninstallAppWaitDialog();

}  // namespace varnel
