#pragma once
// Sign-in with a Kakao or Google account happens in the system browser.
// This dialog drives that flow on the terminal: it asks the back office to
// start a flow, opens the browser at the flow's start page, shows the
// six-character code the user types there, polls the flow every 2 s from
// one short-lived worker at a time, asks which store to sign in to when it
// completes, and tells its caller success, cancellation or a failure text.
// Server trouble is borne for 60 s after the last answer.
#include <QLabel>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

#include "backoffice/ServerApiClient.h"
#include "ui/AppForm.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TSocialPollWorker;

class TfrmSocialLoginWaitDialog : public TAppForm {
  Q_OBJECT
 public:
  static constexpr int kPollTimerMs = 250;
  static constexpr uint64_t kPollEveryMs = 2000;
  static constexpr uint64_t kOutageLimitMs = 60000;

  TfrmSocialLoginWaitDialog(QWidget* owner, const std::string& providerName, const std::string& providerCode);
  ~TfrmSocialLoginWaitDialog() override;

  // The whole flow; true when the user signed in to a store. The message is
  // empty after a cancellation and holds the failure text otherwise.
  bool Execute(std::string& message);

  // Execute's steps, for tests that drive the flow without the modal run:
  // Begin starts the flow (false with the message when it did not start),
  // Finish stops polling, releases the worker, cancels an unfinished flow on
  // the server and gives the failure message.
  bool Begin(std::string& message);
  void Finish(int modalResult, std::string& message);

  // The 250 ms timer's tick.
  void PollTimerTick();
  void OpenBrowser();
  void Fail(const std::string& message);

  bool PollRunning() const { return FWorker != nullptr; }
  const TServerSocialFlowResult& Flow() const { return FFlow; }
  QTimer* PollTimer() const { return FTimer; }
  QLabel* TitleLabel() const { return FTitleLabel; }
  QLabel* CodeHintLabel() const { return FCodeHintLabel; }
  QLabel* CodeLabel() const { return FCodeLabel; }
  QLabel* StatusLabel() const { return FStatusLabel; }
  TAppTileButton* ReopenButton() const { return FReopenButton; }
  TAppTileButton* CancelButton() const { return FCancelButton; }

 private:
  void HandlePollResult(const TServerSocialPollResult& result);
  void ReleaseWorker();
  void SetStatus(const std::string& text);

  std::string FProviderCode;
  std::string FProviderName;
  TServerSocialFlowResult FFlow;
  QTimer* FTimer = nullptr;
  std::unique_ptr<TSocialPollWorker> FWorker;
  bool FHandling = false;
  uint64_t FNextPollAt = 0;
  uint64_t FLastAnswerAt = 0;
  QLabel* FTitleLabel = nullptr;
  QLabel* FCodeHintLabel = nullptr;
  QLabel* FCodeLabel = nullptr;
  QLabel* FStatusLabel = nullptr;
  TAppTileButton* FReopenButton = nullptr;
  TAppTileButton* FCancelButton = nullptr;
  std::string FFailure;
  bool FFinished = false;
};

}  // namespace varnel
