// The Clip PinPad provider against the processor double on its three hosts.
#include <gtest/gtest.h>

#include <string>

#include "CloudProviderTestSupport.h"
#include "payments/VanProviderClipPinPad.h"
#include "support/ClipDouble.h"
#include "support/HostileCardAnswers.h"

namespace varnel::test {
namespace {

using S = TVanResultStatus;
using O = TVanOperation;
using CD = TClipDouble;

// Runs the Clip provider over HTTP against a double with separate payment, device and refund
// hosts. A payment is started with one POST, polled by its request id until a final status or the
// time-out, and then turned into an approval, a refusal or an open outcome. Refunds go to their
// own host and may fall back to cancelling the payment. The tests compare what the double received
// with what the caller was told, above all that an unclear result is never reported as approved
// and never sent twice.
constexpr const char* kApiKey = "clip-api-key-7f3a9c0d1e";
constexpr const char* kBearer = "clip-refund-bearer-55aa";
constexpr const char* kSerial = "P8SN0042";

// The double is built with the same key and token that SetUp gives the provider, so a test wanting
// a refused key has to call Use with another one.
class ClipTest : public CloudProviderTest {
 protected:
  void SetUp() override {
    CloudProviderTest::SetUp();
    Use(kApiKey, kBearer, kSerial);
  }
  // Replaces the provider with a new one, which drops every setting a test changed. The three
  // addresses go back to the shared double, so a test with a double of its own must set them after
  // this call.
  void Use(const std::string& apiKey, const std::string& bearer, const std::string& serial) {
    TVanTerminalConfig c;
    c.ProviderId = "mx_clip_pinpad";
    c.ConnectionValue1 = apiKey;
    c.ConnectionValue2 = bearer;
    c.TerminalTid = serial;
    p_ = TVanProviderClipPinPad();
    p_.PaymentBaseUrl = double_.PaymentBaseUrl();
    p_.DeviceBaseUrl = double_.DeviceBaseUrl();
    p_.RefundBaseUrl = double_.RefundBaseUrl();
    // Polls come 1500 ms apart, so this limit leaves room for four of them.
    p_.TimeoutMs = 6000;
    Prepare(p_, c);
  }
  TVanApprovalResponse Approve(int64_t amount, const std::string& orderId = "ord-1") {
    return p_.Execute(Request(O::voCreditApprove, amount, "att-1", orderId));
  }
  // The id to undo travels as the original approval number. The default amount of 0 stands for no
  // amount given.
  TVanApprovalResponse Void(O op, const std::string& approvalNo, int64_t amount = 0) {
    TVanApprovalRequest r = Request(op, amount, "");
    r.OriginalApprovalNo = approvalNo;
    return p_.Execute(r);
  }

  CD double_{kApiKey, kBearer};
  TVanProviderClipPinPad p_;
};

TEST_F(ClipTest, APaymentIsStartedPolledAndApprovedWithItsRequestMemberForMember) {
  TVanApprovalResponse r = Approve(1005);
  ASSERT_EQ(r.Result.Status, S::vrsSuccess) << r.Result.Message;
  auto pay = double_.LastPayment();
  ASSERT_TRUE(pay);
  EXPECT_EQ(r.ResponseMessage, "Approved");
  EXPECT_EQ(r.ResponseCode, "0000");
  // On an approval the payment id is the approval number and the request id the transaction
  // number. Refusals and open outcomes put the request id in the approval number instead.
  EXPECT_EQ(r.ApprovalNo, pay->PaymentId);
  EXPECT_EQ(r.VanTransactionNo, pay->RequestId);
  EXPECT_EQ(r.PaymentMetaJson, R"({"provider":"mx_clip_pinpad","pinpad_request_id":")" + pay->RequestId +
                                   R"(","clip_payment_id":")" + pay->PaymentId + R"(","status":"approved"})");
  // 1005 minor units become the number 10.05, and the order id is used for the ticket although an
  // attempt id was given as well.
  const std::string body = R"({"amount":10.05,"currency":"MXN","serial_number":"P8SN0042","ticket_id":"ord-1"})";
  EXPECT_EQ(pay->Body, body);
  EXPECT_EQ(r.RawRequest, body);
  EXPECT_EQ(pay->Polls, 2);

  auto start = double_.PaymentHost().RequestsTo(CD::kStartRoute);
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].Header("x-api-key"), kApiKey);
  EXPECT_FALSE(start[0].HasHeader("Authorization")) << "only refunds carry the bearer token";
  EXPECT_FALSE(start[0].HasHeader("X-Idempotency-Key"));
  EXPECT_EQ(start[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(start[0].Header("Accept"), "application/json");
  auto polls = double_.PaymentHost().RequestsTo(CD::kPollRoute);
  ASSERT_EQ(polls.size(), 2u);
  // The poll names the payment by the request id from the start answer, so without that id there
  // is nothing to poll.
  EXPECT_EQ(polls[0].Target, "/f2f/pinpad/v1/payment?pinpadRequestId=" + pay->RequestId);

  const std::string log = ReadLog();
  EXPECT_NE(log.find("[ClipPinPad] POST /f2f/pinpad/v1/payment -> HTTP 201"), std::string::npos);
  EXPECT_EQ(log.find(kApiKey), std::string::npos) << "the API key never reaches the log";
}

TEST_F(ClipTest, AmountsAreNumbersRoundedToCentsWithTiesToEven) {
  // At 1000 units per major, 1005 is 100.5 cents and goes down to the even 100, while 1015 is
  // 101.5 and goes up to 102. A unit count of 0 is treated as 100, so 7 gives 0.07.
  const struct {
    int64_t amount;
    int unitsPerMajor;
    double value;
    const char* json;
  } cases[] = {{1005, 100, 10.05, "10.05"}, {1, 100, 0.01, "0.01"},     {100, 100, 1.0, "1.0"},
               {1005, 1000, 1.0, "1.0"},    {1015, 1000, 1.02, "1.02"}, {7, 0, 0.07, "0.07"}};
  for (const auto& c : cases) {
    p_.MinorUnitsPerMajor = c.unitsPerMajor;
    EXPECT_DOUBLE_EQ(p_.AmountValue(c.amount), c.value) << c.amount << " / " << c.unitsPerMajor;
    TVanApprovalRequest r = Request(O::voCreditApprove, c.amount, "", "");
    EXPECT_EQ(p_.BuildPaymentBody(r),
              std::string(R"({"amount":)") + c.json + R"(,"currency":"MXN","serial_number":"P8SN0042"})")
        << "no ticket without order and attempt";
  }
  p_.MinorUnitsPerMajor = 100;
  // A blank order id counts as none, so the ticket falls back to the attempt id with its spaces
  // trimmed.
  EXPECT_EQ(p_.BuildPaymentBody(Request(O::voCreditApprove, 250, " att-3 ", " ")),
            R"({"amount":2.5,"currency":"MXN","serial_number":"P8SN0042","ticket_id":"att-3"})");
}

TEST_F(ClipTest, EachWayOfNamingTheRequestIdIsAccepted) {
  const CD::TIdMember members[] = {CD::TIdMember::PinpadRequestId, CD::TIdMember::PinpadRequestIdSnake,
                                   CD::TIdMember::Id};
  for (auto m : members) {
    double_.SetIdMember(m);
    TVanApprovalResponse r = Approve(500);
    EXPECT_EQ(r.Result.Status, S::vrsSuccess) << static_cast<int>(m);
    EXPECT_EQ(r.VanTransactionNo, double_.LastPayment()->RequestId);
  }
}

// An approved word is an approval only for the amount asked, with ids a
// receipt can print; anything else is left open for recovery.
TEST_F(ClipTest, AnApprovedPaymentIsApprovedOnlyForTheAmountAskedWithPrintableIds) {
  // Answers the next start request with the given body, once, and asks for 10000, which is 100.00.
  // The fault counts itself out, so each call needs a new one.
  auto answered = [&](const std::string& body) {
    TRouteFault f = TRouteFault::Answer(201, "", body);
    f.Times = 1;
    double_.PaymentHost().SetFault(CD::kStartRoute, f);
    return Approve(10000);
  };
  // The amount is compared by value: a decimal, a whole number and a quoted text all count as the
  // 100.00 asked.
  for (const char* amount : {"100.0", "100", "\"100.00\""}) {
    SCOPED_TRACE(amount);
    TVanApprovalResponse r = answered(std::string(R"({"pinpadRequestId":"PRQ-H","status":"approved","amount":)") +
                                      amount + R"(,"payment_id":"CLP-1"})");
    EXPECT_EQ(r.Result.Status, S::vrsSuccess) << r.Result.Message;
    EXPECT_EQ(r.ApprovalNo, "CLP-1");
    EXPECT_EQ(r.VanTransactionNo, "PRQ-H");
  }
  // Ids and the status word padded with NUL or ended with CR: trimmed as any
  // text's ends are.
  using ojson = nlohmann::ordered_json;
  // The three lists come from the same helper and are read with one index, so each round uses the
  // same kind of padding for both ids and the status.
  const auto requestIds = PaddedTerminalTexts("PRQ-H");
  const auto paymentIds = PaddedTerminalTexts("CLP-1");
  const auto statuses = PaddedTerminalTexts("approved");
  for (size_t i = 0; i < requestIds.size(); ++i) {
    SCOPED_TRACE("ids with " + requestIds[i].first);
    // Building the answer as JSON and dumping it escapes the control characters, so the padding
    // reaches the provider inside a valid document.
    const ojson answer = {{"pinpadRequestId", requestIds[i].second},
                          {"status", statuses[i].second},
                          {"payment_id", paymentIds[i].second},
                          {"amount", 100.0}};
    TVanApprovalResponse r = answered(answer.dump());
    EXPECT_EQ(r.Result.Status, S::vrsSuccess) << r.Result.Message;
    EXPECT_EQ(r.ApprovalNo, "CLP-1");
    EXPECT_EQ(r.VanTransactionNo, "PRQ-H");
    // The stored details must hold the trimmed ids, since a later lookup would use them.
    EXPECT_EQ(r.PaymentMetaJson,
              R"({"provider":"mx_clip_pinpad","pinpad_request_id":"PRQ-H","clip_payment_id":"CLP-1","status":"approved"})");
  }

  for (const THostileCardAnswer& a : HostileClipPayments("PRQ-H", "100.0")) {
    SCOPED_TRACE(a.Name);
    TVanApprovalResponse r = answered(a.Body);
    // The helper's result tells whether this answer also carries ids to compare. The request id
    // then takes the approval number's place.
    if (ExpectNoApproval(a, r,
                         "Clip reported the payment approved without the amount asked. Check terminal before retrying.")) {
      EXPECT_EQ(r.ApprovalNo, "PRQ-H") << "the request to look up";
      EXPECT_EQ(r.VanTransactionNo, "CLP-9001");
    }
  }
  // A final status in the start answer ends the payment there, whether it is accepted or not.
  EXPECT_EQ(Waited(), 0u) << "every answer came with the start: no poll";
}

TEST_F(ClipTest, StatusWordsInAnyCaseEndThePaymentAndAMissingStatusKeepsPolling) {
  // The last word of each script decides. Words are matched trimmed and in any case, but a refusal
  // hands the word on as it was received, so "Rejected" keeps its capital.
  const struct {
    std::vector<std::string> script;
    S status;
    const char* message;
  } cases[] = {{{"pending", "PAID"}, S::vrsSuccess, "Approved"},
               {{"pending", " Completed "}, S::vrsSuccess, "Approved"},
               {{"succeeded"}, S::vrsSuccess, "Approved"},
               {{"pending", "declined"}, S::vrsDeclined, "declined"},
               {{"pending", "Rejected"}, S::vrsDeclined, "Rejected"},
               {{"pending", "error"}, S::vrsDeclined, "error"},
               {{"pending", "expired"}, S::vrsDeclined, "expired"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.back());
    double_.ScriptStatuses(c.script);
    TVanApprovalResponse r = Approve(100);
    auto pay = double_.LastPayment();
    EXPECT_EQ(r.Result.Status, c.status);
    EXPECT_EQ(r.ResponseMessage, c.message);
    if (c.status == S::vrsDeclined) {
      EXPECT_EQ(r.ApprovalNo, pay->RequestId);
      EXPECT_EQ(r.VanTransactionNo, pay->PaymentId);
      EXPECT_EQ(r.ResponseCode, c.script.back());
    }
  }

  // An empty status is neither approved nor failed. Polling goes on until the 6000 ms are used up,
  // which makes four polls at 1500 ms each.
  double_.ScriptStatuses({"", ""});
  const uint64_t startTick = GetTickCount64();
  TVanApprovalResponse r = Approve(100);
  auto pay = double_.LastPayment();
  EXPECT_EQ(r.Result.Status, S::vrsNoResponse);
  EXPECT_EQ(r.ResponseMessage, "Clip terminal confirmation timed out. Check terminal before retrying.");
  EXPECT_EQ(r.ResponseCode, "TIMEOUT");
  // The outcome is unknown, so the caller gets the request id as the handle for looking it up
  // later.
  EXPECT_EQ(r.ApprovalNo, pay->RequestId);
  EXPECT_EQ(pay->Polls, 4);
  EXPECT_EQ(GetTickCount64() - startTick, 6000u);
  EXPECT_EQ(pay->Deletes, 1) << "the time-out cancels the payment on the pin pad";
  EXPECT_EQ(pay->Status, "canceled");
}

// The mend of a lost start answer: no idempotency key and no request id to
// poll, so the outcome is left open for recovery and nothing is sent again.
TEST_F(ClipTest, ALostStartAnswerLeavesTheOutcomeOpenWithoutASecondPayment) {
  // In each of these cases the double has recorded the payment although the provider sees no
  // usable answer. A 500 or 504 therefore counts as unknown, not as declined.
  const struct {
    const char* name;
    TRouteFault fault;
  } faults[] = {{"dropped connection", TRouteFault::Drop(201)},
                {"reply slower than the read time-out", TRouteFault::Delay(kSlowReplyMs)},
                {"500", TRouteFault::Answer(500)},
                {"504", TRouteFault::Answer(504)}};
  int payments = 0;
  for (auto f : faults) {
    SCOPED_TRACE(f.name);
    f.fault.Times = 1;
    double_.PaymentHost().SetFault(CD::kStartRoute, f.fault);
    TVanApprovalResponse r = Approve(2000);
    // Counts one payment for each fault. A hidden retry would push the double's payment count or
    // its start requests above this number.
    ++payments;
    EXPECT_EQ(r.Result.Status, S::vrsNoResponse);
    EXPECT_EQ(r.ResponseMessage, "No answer from Clip to the payment request. Check terminal before retrying.");
    EXPECT_EQ(r.ApprovalNo, "");
    EXPECT_EQ(double_.PaymentCount(), payments);
    EXPECT_EQ(double_.PaymentHost().RequestsTo(CD::kStartRoute).size(), static_cast<size_t>(payments));
    EXPECT_EQ(double_.LastPayment()->Polls, 0);
  }
  EXPECT_EQ(Waited(), 0u) << "no poll, no wait";

  // A refused connection is different: no request was sent, so no payment can exist and the result
  // is unavailable, not open.
  p_.PaymentBaseUrl = Unreachable();
  TVanApprovalResponse r = Approve(2000);
  EXPECT_EQ(r.Result.Status, S::vrsUnavailable) << "refused before anything left";
}

TEST_F(ClipTest, RefusedAndMalformedStartAnswers) {
  // A 4xx answer is a definite refusal and its HTTP status becomes the code. A success status with
  // an unreadable body, or with only a blank id, is a bad response with no code.
  const struct {
    TRouteFault fault;
    S status;
    const char* message;
    const char* code;
  } cases[] = {
      {TRouteFault::Answer(400, "", R"({"error_message":"serial not paired"})"), S::vrsDeclined, "serial not paired",
       "400"},
      {TRouteFault::Answer(401, "", R"({"detail":"no access"})"), S::vrsDeclined, "no access", "401"},
      {TRouteFault::Answer(409, "", "{}"), S::vrsDeclined, "Clip API error (HTTP 409)", "409"},
      {TRouteFault::NotJson(), S::vrsBadResponse, "Invalid JSON response from Clip PinPad API.", ""},
      {TRouteFault::Answer(201, "", R"({"status":"pending","id":" "})"), S::vrsBadResponse,
       "Clip response missing pinpadRequestId.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TRouteFault f = c.fault;
    f.Times = 1;
    double_.PaymentHost().SetFault(CD::kStartRoute, f);
    TVanApprovalResponse r = Approve(100);
    EXPECT_EQ(r.Result.Status, c.status);
    EXPECT_EQ(r.ResponseMessage, c.message);
    EXPECT_EQ(r.ResponseCode, c.code);
    // The request text is kept on failures too, so the record shows what had been asked.
    EXPECT_NE(r.RawRequest.find("\"serial_number\""), std::string::npos);
  }
}

TEST_F(ClipTest, MissingSettingsAndUnsupportedOperationsSendNothing) {
  // Each row spoils one setting and leaves the others good, so the message can only come from that
  // check. The key made of a single space counts as missing.
  const struct {
    const char* key;
    const char* serial;
    int64_t amount;
    const char* message;
  } cases[] = {{" ", kSerial, 100, "Clip API Key (x-api-key) is not configured."},
               {kApiKey, "", 100, "Clip Terminal Serial Number is not configured."},
               {kApiKey, kSerial, 0, "Payment amount must be greater than zero."}};
  for (const auto& c : cases) {
    Use(c.key, kBearer, c.serial);
    TVanApprovalResponse r = Approve(c.amount);
    EXPECT_EQ(r.Result.Status, S::vrsInvalidRequest);
    EXPECT_EQ(r.ResponseMessage, c.message);
  }
  Use(kApiKey, kBearer, kSerial);
  // The settings are good again here, so the refusal comes from the operation itself.
  TVanApprovalResponse r = p_.Execute(Request(O::voCashReceiptApprove, 100));
  EXPECT_EQ(r.Result.Status, S::vrsNotSupported);
  EXPECT_EQ(r.ResponseMessage, "Operation is not supported by Clip PinPad.");
  EXPECT_TRUE(double_.PaymentHost().Requests().empty());
  EXPECT_EQ(Void(O::voCreditVoid, " ").ResponseMessage, "Clip payment or request ID is required for refund/cancel.");
}

TEST_F(ClipTest, ARefundGoesToTheRefundHostWithTheBearerToken) {
  ASSERT_EQ(Approve(1005).Result.Status, S::vrsSuccess);
  // The id is taken from the double, not from the answer, so the refund is tied to the payment
  // that was really recorded.
  const std::string paymentId = double_.LastPayment()->PaymentId;
  TVanApprovalResponse r = Void(O::voCreditVoid, paymentId, 1005);
  EXPECT_EQ(r.Result.Status, S::vrsSuccess);
  EXPECT_EQ(r.ResponseMessage, "Refunded");
  EXPECT_EQ(r.ApprovalNo, paymentId);
  EXPECT_EQ(r.RawResponse, R"({"status":"refunded"})");
  auto refunds = double_.RefundHost().RequestsTo(CD::kRefundRoute);
  ASSERT_EQ(refunds.size(), 1u);
  // The refund names the payment inside a reference object and uses the same decimal amount as the
  // payment, 10.05 for 1005.
  EXPECT_EQ(refunds[0].Body,
            R"({"reference":{"type":"transaction","id":")" + paymentId + R"("},"amount":10.05,"reason":"POS refund"})");
  EXPECT_EQ(refunds[0].Header("Authorization"), std::string("Bearer ") + kBearer);
  EXPECT_EQ(refunds[0].Header("x-api-key"), kApiKey);

  // An amount of 0 is left out of the body instead of being sent as a refund of 0.
  EXPECT_EQ(p_.BuildRefundBody("CLP1", 0), R"({"reference":{"type":"transaction","id":"CLP1"},"reason":"POS refund"})")
      << "no amount member without an amount";
}

TEST_F(ClipTest, WithoutARefundTokenTheApiKeyIsTheBearerToken) {
  CD keyOnly(kApiKey, "");
  // Use points the provider back at the shared double, so the two addresses are set after it. The
  // token of two spaces counts as none.
  Use(kApiKey, "  ", kSerial);
  p_.PaymentBaseUrl = keyOnly.PaymentBaseUrl();
  p_.RefundBaseUrl = keyOnly.RefundBaseUrl();
  ASSERT_EQ(Approve(300).Result.Status, S::vrsSuccess);
  TVanApprovalResponse r = Void(O::voCreditVoid, keyOnly.LastPayment()->PaymentId, 300);
  EXPECT_EQ(r.ResponseMessage, "Refunded");
  EXPECT_EQ(keyOnly.RefundHost().RequestsTo(CD::kRefundRoute)[0].Header("Authorization"),
            std::string("Bearer ") + kApiKey);
}

TEST_F(ClipTest, ARefundOfAnOpenPaymentFallsBackToCancellingIt) {
  for (int status : {404, 409}) {
    SCOPED_TRACE(status);
    // Both statuses mean that there is nothing to refund yet, and both must lead on to the cancel.
    double_.SetRefundStatusWhileOpen(status);
    double_.ScriptStatuses({"pending"});
    // Started with a bare request instead of an approval, because Execute would poll the payment
    // and cancel it at the time-out, leaving nothing open to void.
    TClipHttpResponse started = p_.Request("POST", double_.PaymentBaseUrl() + "/f2f/pinpad/v1/payment",
                                           p_.BuildPaymentBody(Request(O::voCreditApprove, 100)), false);
    ASSERT_EQ(started.StatusCode, 201);
    const std::string requestId = double_.LastPayment()->RequestId;
    TVanApprovalResponse r = Void(O::voCreditVoid, requestId, 100);
    EXPECT_EQ(r.Result.Status, S::vrsSuccess);
    EXPECT_EQ(r.ResponseMessage, "Cancelled");
    // One refund try and one delete: the cancel comes after the refused refund and does not
    // replace it.
    EXPECT_EQ(double_.LastPayment()->Refunds, 1);
    EXPECT_EQ(double_.LastPayment()->Deletes, 1);
    EXPECT_EQ(double_.LastPayment()->Status, "canceled");
  }

  // A network cancel deletes first and never refunds.
  double_.ScriptStatuses({"pending"});
  p_.Request("POST", double_.PaymentBaseUrl() + "/f2f/pinpad/v1/payment",
             p_.BuildPaymentBody(Request(O::voCreditApprove, 100)), false);
  TVanApprovalRequest cancel = Request(O::voCreditNetworkCancel, 100, "");
  // A network cancel finds the payment by the original transaction number, here the request id,
  // and no approval number is given.
  cancel.OriginalTransactionNo = double_.LastPayment()->RequestId;
  TVanApprovalResponse r = p_.Execute(cancel);
  EXPECT_EQ(r.ResponseMessage, "Cancelled");
  EXPECT_EQ(double_.LastPayment()->Refunds, 0);

  // Unknown everywhere: the refund's error with its status.
  r = Void(O::voCreditVoid, "CLP-NONE");
  // The cancel fails as well, and the caller is told the refund's error, since a refund was what
  // it asked for.
  EXPECT_EQ(r.Result.Status, S::vrsDeclined);
  EXPECT_EQ(r.ResponseMessage, "transaction not found");
  EXPECT_EQ(r.ResponseCode, "404");
}

TEST_F(ClipTest, IdsFromAnswersTravelPercentEncoded) {
  // The prefix holds a space, a slash, an ampersand and an equals sign. Sent raw, the ampersand
  // would start a new query parameter and the slash a new path segment.
  double_.SetRequestIdPrefix("PRQ 7/&x=");
  double_.ScriptStatuses({"pending", "pending"});
  // Room for exactly one poll: the single run then reaches the time-out and its delete, so the id
  // is seen both in a query and in a path.
  p_.TimeoutMs = 1500;
  TVanApprovalResponse r = Approve(100);
  auto pay = double_.LastPayment();
  EXPECT_EQ(r.Result.Status, S::vrsNoResponse);
  EXPECT_EQ(pay->Polls, 1) << "the poll found the payment by its id";
  EXPECT_EQ(double_.PaymentHost().RequestsTo(CD::kPollRoute)[0].Target,
            "/f2f/pinpad/v1/payment?pinpadRequestId=PRQ%207%2F%26x%3D701");
  ASSERT_EQ(pay->Deletes, 1);
  EXPECT_EQ(double_.PaymentHost().RequestsTo(CD::kDeleteRoute)[0].Target,
            "/f2f/pinpad/v1/payment/PRQ%207%2F%26x%3D701");
}

TEST_F(ClipTest, TheDeviceCheckReadsEveryListForm) {
  // The list may be the whole body or lie under devices or data, with either spelling of the
  // serial, matched in any case. A missing status reads as connected. Entries that are not objects
  // are skipped but still counted, hence 2 devices. An answer without a list, or not in JSON at
  // all, only proves that the service responds, and that is enough for ready.
  const struct {
    const char* body;
    bool ready;
    const char* message;
  } cases[] = {
      {R"([{"serial_number":"p8sn0042","status":"online"}])", true, "Clip terminal P8SN0042 (online)"},
      {R"({"devices":[{"serialNumber":"P8SN0042"}]})", true, "Clip terminal P8SN0042 (connected)"},
      {R"({"data":["x",{"serial_number":"OTHER"},{"serialNumber":"P8SN0042","status":"busy"}]})", true,
       "Clip terminal P8SN0042 (busy)"},
      {R"({"data":[{"serial_number":"OTHER"},"x"]})", false, "Clip serial \"P8SN0042\" not found in 2 device(s)."},
      {R"({"ok":true})", true, "Clip API connected (P8SN0042)"},
      {"<html>up</html>", true, "Clip API connected (status check returned non-JSON)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    double_.SetDeviceStatusBody(c.body);
    std::string message;
    EXPECT_EQ(p_.CheckReady(message), c.ready);
    EXPECT_EQ(message, c.message);
  }
  auto calls = double_.DeviceHost().RequestsTo(CD::kDeviceRoute);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].Header("x-api-key"), kApiKey);
  EXPECT_FALSE(calls[0].HasHeader("Authorization"));

  std::string message;
  // Without a serial there is no device to look for, so an accepted key is enough and the text
  // asks for the number.
  Use(kApiKey, kBearer, "");
  EXPECT_TRUE(p_.CheckReady(message));
  EXPECT_EQ(message, "Clip API connected; enter terminal serial number.");
  Use("wrong-key", kBearer, kSerial);
  EXPECT_FALSE(p_.CheckReady(message));
  EXPECT_EQ(message, "Invalid API key");
  // The check run as an operation has the same text, with a failed check turned into the
  // unavailable status.
  TVanApprovalResponse r = p_.Execute(Request(O::voCheckTerminal, 0));
  EXPECT_EQ(r.Result.Status, S::vrsUnavailable);
  EXPECT_EQ(r.ResponseMessage, "Invalid API key");
  // The empty key has its own wording here, different from the one a payment gives for the same
  // gap.
  Use("", kBearer, kSerial);
  EXPECT_FALSE(p_.CheckReady(message));
  EXPECT_EQ(message, "Clip API Key (x-api-key) is required.");
}

TEST(ClipErrors, TheErrorTextComesFromTheFirstMemberThatHasOne) {
  // Message is preferred, and error goes before detail. An empty member is passed over for the
  // next one. With no usable text, or a body that is not JSON, the HTTP status is named instead.
  const struct {
    const char* body;
    int status;
    const char* text;
  } cases[] = {
      {R"({"message":"m","error":"e"})", 400, "m"},        {R"({"message":"","error_message":"em"})", 400, "em"},
      {R"({"error":"e","detail":"d"})", 400, "e"},         {R"({"detail":"d"})", 401, "d"},
      {R"({"code":7})", 422, "Clip API error (HTTP 422)"}, {"oops", 502, "Clip API error (HTTP 502)"}};
  for (const auto& c : cases) EXPECT_EQ(TVanProviderClipPinPad::ApiErrorMessage(c.body, c.status), c.text) << c.body;
  EXPECT_TRUE(TVanProviderClipPinPad::IsApprovedStatus(" PAID "));
  EXPECT_FALSE(TVanProviderClipPinPad::IsApprovedStatus("pending"));
  // The spelling with two l's counts as failed. The empty word below must not, or a poll answer
  // without a status would end a payment that is still open.
  EXPECT_TRUE(TVanProviderClipPinPad::IsFailedStatus("Cancelled"));
  EXPECT_FALSE(TVanProviderClipPinPad::IsFailedStatus(""));
}

}  // namespace
}  // namespace varnel::test
