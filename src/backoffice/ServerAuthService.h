#pragma once
// Signing the terminal in to the back office and out again: the store-ID
// sign-in, and the browser social sign-in (Kakao, Google) whose flow the
// server runs while the user confirms in the web browser. Both end in one
// step that stores the session, remembers how the user signed in and
// refreshes the account avatar and launch telemetry.
//
// All operations run on the UI thread; the poll and cancel requests of the
// social flow run on their own threads. Passwords, session tokens and flow
// secrets are never logged.
#include <atomic>
#include <memory>
#include <string>

#include "backoffice/ServerApiClient.h"

namespace varnel {

class TBackgroundWorker;

// One poll of a social flow on its own thread. The caller watches Finished,
// then waits for it and reads PollResult; an abandoned worker goes back to
// TServerAuthService::RetirePollWorker.
class TSocialPollWorker {
 public:
  TSocialPollWorker(std::string baseUrl, std::string flowId, std::string flowSecret);
  ~TSocialPollWorker();  // waits for the thread unless it was left behind
  TSocialPollWorker(const TSocialPollWorker&) = delete;
  TSocialPollWorker& operator=(const TSocialPollWorker&) = delete;

  bool Finished() const;
  void WaitFor();
  // Valid once Finished.
  const TServerSocialPollResult& PollResult() const;
  // Lets the thread run on by itself; only the module end does this.
  void Abandon();

 private:
  struct TPollState;
  std::string baseUrl_, flowId_, flowSecret_;
  std::shared_ptr<TPollState> state_;
  std::unique_ptr<TBackgroundWorker> thread_;
};

class TServerAuthService {
 public:
  // Store-ID sign-in; false with the error text when it did not sign in.
  static bool Login(const std::string& storeId, const std::string& loginId, std::string& errorText,
                    const std::string& password);
  static void Logout();
  static bool IsLoggedIn();

  static bool StartSocialLogin(const std::string& provider, TServerSocialFlowResult& flow, std::string& errorText);
  // Starts one poll of the flow; the caller owns the worker until it hands it back.
  static std::unique_ptr<TSocialPollWorker> StartPollWorker(const TServerSocialFlowResult& flow);
  // Takes over a poll worker nobody waits for any more (nullptr is ignored).
  static void RetirePollWorker(std::unique_ptr<TSocialPollWorker> worker);
  // Asks the server to drop the flow, in the background; nothing is awaited.
  static void CancelSocialLogin(const TServerSocialFlowResult& flow);
  static bool CompleteSocialLogin(const TServerSocialPollResult& poll, std::string& errorText);

  static std::string SocialErrorText(const std::string& code);
  static std::string ProviderDisplayName(const std::string& provider);

  static void ApplySignedInSession(const std::string& token, const std::string& storeId, const std::string& storeName,
                                   const std::string& avatarUrl, const std::string& displayName,
                                   const std::string& method, const std::string& loginId);
  // Frees finished retired workers (and finished cancel requests); with wait,
  // gives each unfinished one up to 2000 ms first.
  static void ReapPollWorkers(bool wait);

  // Tests: workers taken over and not yet freed.
  static int RetiredWorkerCountForTests();
};

}  // namespace varnel
