/*
 * A test opens a popup model through the fixture, presses its keys and buttons, and then reads
 * plain records of what the model did. Calls to the surrounding window land in the recording host,
 * calls to the sales side land in the callback log, and card requests land in the scripted
 * terminal. Scripted answers are queued before the action that uses them and taken from the front.
 * The process-wide services are reset before and after each test, so a provider or clock from one
 * test does not reach the next.
 */
#pragma once
// Fixture of the payment popup's tests: a migrated database with the local
// store (won unless a test changes it) and this terminal, English texts, a
// fixed clock, scripted message boxes, a dispatcher the test drives, and a
// card terminal whose answers the test writes (or none: the manual provider).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "data/CustomPaymentMethodRepository.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "payments/ForeignTenderRepository.h"
#include "payments/VanBootstrap.h"
#include "payments/VanPaymentService.h"
#include "payments/VanProviderManual.h"
#include "payments/VanProviderRegistry.h"
#include "payments/VanTerminalRepository.h"
#include "sales/payment/PaymentPopupModel.h"
#include "support/CustomPaymentMethods.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {

// A card terminal whose every answer the test writes; requests are kept.
struct TPopupTerminal {
  // Every request is kept, including those answered from the script, and its length numbers the
  // default approvals. After one scripted refusal the next default approval is therefore "A-2",
  // not "A-1".
  std::vector<TVanApprovalRequest> Requests;
  // Empty: approved with "A-<n>".
  std::deque<std::function<TVanApprovalResponse(const TVanApprovalRequest&)>> Answers;

  // Sets the same operation and response code whatever the status, and no approval number, so it
  // suits answers other than an approval.
  static TVanApprovalResponse Status(TVanResultStatus status, const std::string& message = "terminal said no") {
    TVanApprovalResponse r;
    r.Result = MakeVanResult(status, message);
    r.Operation = TVanOperation::voCreditApprove;
    r.ResponseCode = "05";
    r.ResponseMessage = message;
    return r;
  }
};

class TPopupTerminalProvider : public TVanProviderManual {
 public:
  // The script is shared, not owned: the registered factory makes a new provider per call, and all
  // of them read and fill the one script the test holds.
  explicit TPopupTerminalProvider(std::shared_ptr<TPopupTerminal> t) : t_(std::move(t)) {}
  std::string GetProviderId() override { return "kcp_cat"; }

 protected:
  TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) override {
    // Recorded before the answer runs, so a request whose scripted answer throws is still seen by
    // the test.
    t_->Requests.push_back(request);
    if (!t_->Answers.empty()) {
      // Copied out before the pop, which destroys the queued function. It runs last, so an answer
      // may itself queue further ones.
      auto answer = t_->Answers.front();
      t_->Answers.pop_front();
      return answer(request);
    }
    const std::string no = "A-" + std::to_string(t_->Requests.size());
    return BuildResponse(request, VanResultOk(""), no, "T-" + no, "00", "Approved");
  }

 private:
  std::shared_ptr<TPopupTerminal> t_;
};

// What the popup tells around it, recorded; text queries answered from a script.
class TRecordingPopupHost : public IPaymentPopupHost {
 public:
  struct TQr {
    std::string Id;
    std::string Title;
    int64_t Amount = 0;
  };
  std::vector<TQr> Qrs;
  int Hides = 0;
  int Changes = 0;
  std::vector<bool> Closes;
  // An empty queue also cancels, so a test that expects no question needs no script. On a cancel
  // the caller's text stays as it was.
  std::deque<std::string> QueryAnswers;  // "" in front: the cashier cancels
  std::vector<std::string> Prompts;

  void ShowPaymentQr(const std::string& id, const std::string& title, int64_t amount) override {
    Qrs.push_back({id, title, amount});
  }
  void HidePaymentQr() override { ++Hides; }
  bool QueryText(const std::string& title, const std::string& prompt, std::string& text) override {
    // Holds the text as offered, before an answer replaces it.
    Prompts.push_back(title + " | " + prompt + " | " + text);
    if (QueryAnswers.empty()) return false;
    const std::string a = QueryAnswers.front();
    QueryAnswers.pop_front();
    if (a.empty()) return false;
    text = a;
    return true;
  }
  void PopupChanged() override { ++Changes; }
  // Only notes the request. The model stays alive, so a test can still inspect it after the popup
  // has asked to close.
  void ClosePopup(bool ok) override { Closes.push_back(ok); }
};

// What the caller's callbacks saw.
struct TCallbackLog {
  std::vector<int64_t> BeginAmounts;
  std::vector<std::string> Statuses;  // "id|approval|recovery|approvalNo"
  std::vector<std::vector<std::string>> Abandoned;
  std::vector<bool> ReceiptModes;
  // Counts every ask, refused or raised ones too, while Stored counts only the successes.
  std::vector<std::string> Stores;  // "method|entry,entry" per store asked
  bool StoreRefuses = false;        // with this text
  std::string StoreRefusal;
  bool StoreRaises = false;
  int Stored = 0;
  std::vector<bool> CompletedAtStore;  // whether the popup already said paid
  std::string BeginError;
  int NextAttempt = 0;
  // The attempt begins without an error, but the draft's attempt id is left untouched; the order
  // id is still set.
  bool BlankAttemptId = false;
  bool BeginRaises = false;
};

// Base: DatabaseTest, or the toolkit's database fixture for the window's tests.
template <typename Base>
class PaymentPopupFixture : public Base {
 protected:
  void SetUp() override {
    // Must come first, because the inserts below need the open database.
    Base::SetUp();
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    SetAppClockSource(&clock_);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    // This id and the terminal id below are fixed, and Terminal() saves its card terminal under
    // the same terminal id. With minor unit 0 an amount of 1000 means 1000 won.
    Exec(
        "INSERT INTO store_profiles (store_profile_id, store_name, currency_code, currency_minor_unit, created_at, "
        "updated_at) VALUES ('local-default-store', 'Store', 'KRW', 0, 't', 't')");
    Exec(
        "INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES "
        "('local-default-terminal', '01', 't', 't')");
    TForeignTenderRepository::EnsureTable();
    dispatcher_ = std::make_unique<TTestUiDispatcher>();
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
  }
  void TearDown() override {
    // The model goes before what it was built to use: its callbacks capture this fixture and it
    // was given a pointer to the host.
    model_.reset();
    boxes_.reset();
    dispatcher_.reset();
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    // The gate is static, so a payment left unfinished by one test could otherwise still hold it
    // in the next.
    TVanPaymentGate::Leave();
    TMultiPosSettingsService::ResetForTests();
    TServerSessionService::ResetForTests();
    // The source is a pointer to a member of this fixture, which must be dropped before the
    // fixture is destroyed.
    SetAppClockSource(nullptr);
    Base::TearDown();
  }

  static void StoreCurrency(const std::string& code, int minorUnit) {
    // Has no WHERE clause, so it changes every store row.
    Exec("UPDATE store_profiles SET currency_code = '" + code +
         "', currency_minor_unit = " + std::to_string(minorUnit) + ", currency_display_decimals = " +
         std::to_string(minorUnit));
  }
  static void Foreign(const std::string& code, int minorUnit, int64_t num, int64_t den) {
    TForeignTenderRepository::Upsert(code, minorUnit, num, den);
  }
  static std::string CustomTender(const std::string& name, int sort) { return SaveActiveCustomMethod(name, sort); }
  static void Member(const std::string& id, int64_t balance) {
    Exec("INSERT INTO customers (customer_id, name, created_at, updated_at) VALUES ('" + id + "', 'Kim', 'x', 'x')");
    Exec("INSERT INTO loyalty_accounts (loyalty_account_id, customer_id, point_balance, created_at, updated_at) "
         "VALUES ('acct-" + id + "', '" + id + "', " + std::to_string(balance) + ", 'x', 'x')");
  }
  static void SetBalance(const std::string& id, int64_t balance) {
    // Changes nothing unless Member() has already created the account.
    Exec("UPDATE loyalty_accounts SET point_balance = " + std::to_string(balance) + " WHERE customer_id = '" + id +
         "'");
  }
  // This terminal's card terminal answers as the test writes.
  std::shared_ptr<TPopupTerminal> Terminal() {
    auto t = std::make_shared<TPopupTerminal>();
    // The factory captures the script by value, so it stays alive even if the test ignores the
    // returned pointer.
    TVanProviderRegistry::RegisterProvider("kcp_cat", [t] { return std::make_shared<TPopupTerminalProvider>(t); });
    TVanTerminalConfig c;
    c.VanTerminalId = "vt-1";
    c.TerminalId = "local-default-terminal";
    c.ProviderId = "kcp_cat";
    c.DisplayName = "Counter reader";
    c.TerminalTid = "TID-1";
    c.ConnectionKind = TVanConnectionKind::vckTcpAgent;
    c.ConnectionValue1 = "127.0.0.1";
    c.ConnectionValue2 = "1";
    TVanTerminalRepository::Save(c);
    return t;
  }

  TPaymentPopupCallbacks Callbacks() {
    TPaymentPopupCallbacks c;
    c.OnBeginAttempt = [this](TPaymentAttemptDraft& d, int64_t amount, std::string& error) {
      log_.BeginAmounts.push_back(amount);
      // The amount is already logged here. A raise or an error leaves NextAttempt alone, so the
      // first attempt that succeeds is "att-1" however many failed before it.
      if (log_.BeginRaises) throw std::runtime_error("prepare failed");
      error = log_.BeginError;
      if (!error.empty()) return;
      if (!log_.BlankAttemptId) d.PaymentAttemptId = "att-" + std::to_string(++log_.NextAttempt);
      d.OrderId = "ord-1";
    };
    c.OnAttemptStatus = [this](const std::string& id, const std::string& a, const std::string& r,
                               const std::string& no, const std::string&, const std::string&, const std::string&) {
      log_.Statuses.push_back(id + "|" + a + "|" + r + "|" + no);
    };
    c.OnAbandonAttempts = [this](const std::vector<std::string>& ids) {
      log_.Abandoned.push_back(ids);
      return static_cast<int>(ids.size());
    };
    c.OnReceiptModeChanged = [this](bool issue) { log_.ReceiptModes.push_back(issue); };
    c.OnStoreSale = [this](const std::string& method, const std::vector<TOrderPaymentEntry>& payments,
                           std::string& error) {
      std::string entries;
      // Two payments a of 700 and b of 300 are logged as "method|a:700,b:300".
      for (const auto& e : payments)
        entries += (entries.empty() ? "" : ",") + e.PaymentMethod + ":" + std::to_string(e.Amount);
      log_.Stores.push_back(method + "|" + entries);
      // The null check covers a call made while Open() is still constructing the model, when
      // model_ is not yet assigned.
      log_.CompletedAtStore.push_back(model_ && model_->Completed());
      if (log_.StoreRaises) throw std::runtime_error("database is locked");
      if (log_.StoreRefuses) {
        error = log_.StoreRefusal;
        return false;
      }
      ++log_.Stored;
      return true;
    };
    return c;
  }

  TPaymentPopupModel& Open(int64_t total, TPaymentPopupOptions options = DefaultPaymentPopupOptions(),
                           const TDutchPayContext& split = TDutchPayContext()) {
    // Ends the previous popup before the new one is built, so references returned by earlier calls
    // are dead. The log and the host's records are kept across popups.
    model_.reset();
    model_ = std::make_unique<TPaymentPopupModel>(total, split, options, Callbacks(), &host_);
    model_->SetReceiptModeChanged(Callbacks().OnReceiptModeChanged);
    model_->NotifyReceiptMode();
    return *model_;
  }
  // Types the keys ("1234", "." for key 9, "<" for backspace) over what is shown.
  static void Type(TPaymentPopupModel& m, const std::string& keys) {
    // Digits 1 to 9 are keys 0 to 8 and zero is key 10, so "10<" presses 0, 10, 11. Other
    // characters fall through to the subtraction and give no meaningful key.
    for (char k : keys) {
      if (k == '.' || k == 'C') m.KeypadPress(9);
      else if (k == '<') m.KeypadPress(11);
      else if (k == '0') m.KeypadPress(10);
      else m.KeypadPress(k - '1');
    }
  }
  // Confirms a card and lets the terminal's answer come back.
  void ConfirmCardAndWait(TPaymentPopupModel& m) {
    m.ActionButtonClick();
    // The wait precedes the run, so that whatever the answer posted to the dispatcher is there to
    // be run. The other way round it would stay queued.
    m.WaitForCardResponse();
    dispatcher_->RunPending();
  }
  // A fresh popup over the total with a card of the amount approved in it.
  TPaymentPopupModel& OpenWithApprovedCard(int64_t total, const std::string& amount) {
    // Wipes the failure switches too and restarts attempt ids at "att-1", so set StoreRefuses and
    // the like after this call. The host's other records and the terminal's request count carry
    // on.
    log_ = TCallbackLog();
    host_.Closes.clear();
    TPaymentPopupModel& m = Open(total);
    m.CardClick();
    // Empties the input, so that only the typed amount counts, whatever choosing the card put
    // there.
    m.ClearInput();
    Type(m, amount);
    ConfirmCardAndWait(m);
    return m;
  }
  // Gives the payments in the model's order as "method:amount" joined by commas, or an empty
  // string when there are none.
  static std::string Methods(const TPaymentPopupModel& m) {
    std::string s;
    for (const auto& e : m.Payments()) s += (s.empty() ? "" : ",") + e.PaymentMethod + ":" + std::to_string(e.Amount);
    return s;
  }

  TFakeClock clock_;
  TThreadAppLangScope english_{TAppLang::English};
  std::unique_ptr<TTestUiDispatcher> dispatcher_;
  std::unique_ptr<TScriptedMessageDialogs> boxes_;
  TRecordingPopupHost host_;
  TCallbackLog log_;
  std::unique_ptr<TPaymentPopupModel> model_;
};

using PaymentPopupTest = PaymentPopupFixture<DatabaseTest>;

}  // namespace varnel::test
