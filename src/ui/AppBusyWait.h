#pragma once
// The UI thread's wait for a request the user started, which runs on a
// worker: for a short while the screen simply keeps living (user input held
// back, so a second tap cannot start the same request again); after that a
// card shows what is being waited for and lets the user cancel.
#include <QTimer>
#include <functional>
#include <string>

#include "core/PlatformSeams.h"
#include "ui/AppCardDialog.h"

namespace varnel {

class TfrmAppBusyWait : public TAppCardDialog {
  Q_OBJECT
 public:
  TfrmAppBusyWait(const std::string& text, std::function<bool()> done, QWidget* parent = nullptr);

  QLabel* TextLabel() const { return FText; }
  TAppTileButton* CancelButton() const { return FCancel; }

 private:
  QLabel* FText = nullptr;
  TAppTileButton* FCancel = nullptr;
  QTimer FPoll;
};

class TQtUiBusyWait final : public IUiBusyWait {
 public:
  // How long the screen waits before the card shows.
  static constexpr int kQuietMs = 400;
  bool Wait(const std::string& text, const std::function<bool()>& done) override;
  bool WaitBriefly(int maxMs, const std::function<bool()>& done) override;
  // The card of the wait in progress, or nullptr (tests).
  static TfrmAppBusyWait* Current();
};

}  // namespace varnel
