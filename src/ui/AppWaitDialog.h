#pragma once
// A wait the user started (a sign-in, a terminal check, picture downloads):
// the work runs on a worker thread while this card shows what it is doing
// and offers Cancel, and the UI thread goes on serving the screen. Whatever
// the work touches it must own (shared, or copied in): after a cancel it
// ends on its own and what it brings is dropped.
#include <QLabel>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "ui/AppCardDialog.h"

namespace varnel {

class TBackgroundWorker;

class TAppWaitDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  struct TWork {
    std::function<void()> Run;            // on the worker thread
    std::function<std::string()> Status;  // on the UI thread, each look; empty: the caption alone
    std::function<void()> Cancel;         // on the UI thread when Cancel is tapped; may be empty
  };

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

}  // namespace varnel
