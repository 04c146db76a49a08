#pragma once
// A card terminal for tests: approvals succeed with the numbers the script
// gives (or "A-1", "A-2", …), voids answer from a queue (or succeed), and
// every request is recorded. Installed under a real provider id for this
// terminal; the fixture's tear-down registers the real providers again.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "data/VanTypes.h"
#include "payments/VanPaymentService.h"
#include "payments/VanProviderManual.h"
#include "payments/VanProviderRegistry.h"
#include "support/TestDb.h"

namespace varnel::test {

struct TScriptedTerminal {
  std::vector<TVanApprovalRequest> Requests;
  std::deque<TVanApprovalResponse> VoidAnswers;
  int Approvals = 0;

  int VoidCount() const {
    int n = 0;
    for (const auto& r : Requests) n += r.Operation == TVanOperation::voCreditVoid ? 1 : 0;
    return n;
  }
  static TVanApprovalResponse Answer(TVanResultStatus status, const std::string& code, const std::string& message) {
    TVanApprovalResponse r;
    r.Result = MakeVanResult(status, status == TVanResultStatus::vrsSuccess ? "" : message);
    r.Operation = TVanOperation::voCreditVoid;
    r.ResponseCode = code;
    r.ResponseMessage = message;
    return r;
  }
};

class TScriptedVanProvider : public TVanProviderManual {
 public:
  explicit TScriptedVanProvider(std::shared_ptr<TScriptedTerminal> terminal) : terminal_(std::move(terminal)) {}

 protected:
  TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) override {
    terminal_->Requests.push_back(request);
    if (request.Operation == TVanOperation::voCreditVoid) {
      if (terminal_->VoidAnswers.empty())
        return BuildResponse(request, VanResultOk(""), "", "V-OK", "00", "Void approved");
      TVanApprovalResponse answer = terminal_->VoidAnswers.front();
      terminal_->VoidAnswers.pop_front();
      answer.Operation = request.Operation;
      return answer;
    }
    const std::string no = "A-" + std::to_string(++terminal_->Approvals);
    return BuildResponse(request, VanResultOk(""), no, "T-" + no, "00", "Approved");
  }

 private:
  std::shared_ptr<TScriptedTerminal> terminal_;
};

// Makes the scripted terminal this terminal's card terminal.
inline std::shared_ptr<TScriptedTerminal> InstallScriptedTerminal() {
  auto terminal = std::make_shared<TScriptedTerminal>();
  TVanProviderRegistry::RegisterProvider("kcp_cat",
                                         [terminal] { return std::make_shared<TScriptedVanProvider>(terminal); });
  TVanTerminalConfig config;
  TVanPaymentService().TryLoadTerminalConfig(config);
  Exec("UPDATE van_terminals SET provider_id = 'kcp_cat'");
  return terminal;
}

}  // namespace varnel::test
