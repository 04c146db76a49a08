// The Mercado Pago Point provider against the processor double: orders,
// polling, the time-out, voids, lost answers and the terminal check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CloudProviderTestSupport.h"
#include "i18n/UserErrorText.h"
#include "payments/VanBootstrap.h"
#include "payments/VanProviderClipPinPad.h"
#include "payments/VanProviderMercadoPagoPoint.h"
#include "payments/VanProviderRegistry.h"
#include "support/HostileCardAnswers.h"
#include "support/HostileJson.h"
#include "support/MercadoPagoDouble.h"

namespace varnel::test {
namespace {

using S = TVanResultStatus;
using O = TVanOperation;
using MP = TMercadoPagoDouble;

// The double is built with this token and answers any other one with "invalid access token". The
// log check also searches for it, so it has to be a text that could not turn up there by chance.
constexpr const char* kToken = "APP_USR-7781-token-secret-0042";
// The upper-case letters matter: the terminal check looks the id up in lower case and expects this
// spelling back.
constexpr const char* kTerminal = "PAX_A910__SMARTPOS1234";

// Fixture that joins one provider to one processor double. Tests script the double's answers, run
// an operation through Approve() or Void(), then compare the provider's response with what the
// double recorded. Waiting is measured by Waited() and GetTickCount64(), and the exact sums
// expected of them follow from the poll interval and the time-out set in Use().
class MercadoPagoTest : public CloudProviderTest {
 protected:
  // The base class is set up first. The order of the two terminals counts as well: the listing
  // test expects kTerminal at index 1 and "2 terminal(s)" in the messages.
  void SetUp() override {
    CloudProviderTest::SetUp();
    double_.AddTerminal("NEWLAND_N950__N950NCB801293100", "STANDALONE");
    double_.AddTerminal(kTerminal, "PDV");
    Use(kToken, kTerminal);
  }
  // Builds the provider anew, so a test can change the token or the terminal halfway through. The
  // double is left alone and keeps its orders and its record of requests.
  void Use(const std::string& token, const std::string& terminal) {
    TVanTerminalConfig c;
    c.ProviderId = "mx_mercadopago_point";
    c.ConnectionValue1 = token;
    c.TerminalTid = terminal;
    // Assigning a fresh object drops whatever a test changed on the old one, such as BaseUrl or
    // MinorUnitsPerMajor. The address and the time-out therefore have to be set again after it.
    p_ = TVanProviderMercadoPagoPoint();
    p_.BaseUrl = double_.BaseUrl();
    // With the poll interval of 1500 ms this leaves room for six polls, 9000 / 1500, and the
    // time-out tests count on that number.
    p_.TimeoutMs = 9000;
    Prepare(p_, c);
  }
  // The attempt id becomes the idempotency key, "a1" giving "order-a1". A test that needs several
  // orders must pass a different id each time, because the double gives the same order again for a
  // key it knows.
  TVanApprovalResponse Approve(int64_t amount, const std::string& attemptId = "a1", const std::string& orderId = "") {
    return p_.Execute(Request(O::voCreditApprove, amount, attemptId, orderId));
  }
  // A void carries no amount, and the order to undo travels in OriginalApprovalNo, where an
  // approval puts the order id. An empty attempt id leaves the refund key without its last part.
  TVanApprovalResponse Void(O op, const std::string& approvalNo, const std::string& attemptId = "") {
    TVanApprovalRequest r = Request(op, 0, attemptId);
    r.OriginalApprovalNo = approvalNo;
    return p_.Execute(r);
  }

  // Declared before p_, so it is built first and destroyed last: the provider never outlives the
  // host it talks to.
  MP double_{kToken};
  TVanProviderMercadoPagoPoint p_;
};

TEST_F(MercadoPagoTest, AnOrderIsCreatedPolledAndApprovedWithItsRequestMemberForMember) {
  // The first status answers the creation and the others answer the polls in turn, so three
  // statuses mean two polls.
  double_.ScriptStatuses({"created", "at_terminal", "processed"}, "accredited");
  TVanApprovalResponse r = Approve(12345);

  ASSERT_EQ(r.Result.Status, S::vrsSuccess) << r.Result.Message;
  auto order = double_.LastOrder();
  ASSERT_TRUE(order);
  EXPECT_EQ(r.Result.Message, "Approved");
  EXPECT_EQ(r.ResponseMessage, "Approved");
  EXPECT_EQ(r.ResponseCode, "0000");
  EXPECT_EQ(r.ApprovalNo, order->Id);
  EXPECT_EQ(r.VanTransactionNo, order->PaymentId);
  EXPECT_EQ(r.Operation, O::voCreditApprove);
  // Compared as text, so the order of the members and the absence of spaces are part of what is
  // checked.
  EXPECT_EQ(r.PaymentMetaJson, R"({"provider":"mx_mercadopago_point","mp_order_id":")" + order->Id +
                                   R"(","mp_payment_id":")" + order->PaymentId +
                                   R"(","status":"processed","status_detail":"accredited"})");
  // The amount 12345 at 100 units to the major one becomes "123.45". No order id was given, so the
  // external reference falls back to the attempt id "a1".
  const std::string body =
      R"({"type":"point","external_reference":"a1","expiration_time":"PT5M","transactions":{"payments":[{"amount":"123.45"}]},"config":{"point":{"terminal_id":"PAX_A910__SMARTPOS1234","print_on_terminal":"no_ticket"}}})";
  EXPECT_EQ(order->Body, body);
  EXPECT_EQ(r.RawRequest, body);
  EXPECT_NE(r.RawResponse.find("\"processed\""), std::string::npos) << "the last poll's answer";
  // A wait comes before each poll, also before the first one: 2 x 1500 = 3000 ms.
  EXPECT_EQ(order->Polls, 2);
  EXPECT_EQ(Waited(), 3000u) << "two waits of 1500 ms";

  auto create = double_.Host().RequestsTo(MP::kCreateRoute);
  ASSERT_EQ(create.size(), 1u);
  EXPECT_EQ(create[0].Header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(create[0].Header("Accept"), "application/json");
  EXPECT_EQ(create[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(create[0].Header("X-Idempotency-Key"), "order-a1");
  auto polls = double_.Host().RequestsTo(MP::kPollRoute);
  ASSERT_EQ(polls.size(), 2u);
  // The key goes with requests that create or change an order, and the content type with those
  // that have a body. A poll is neither, so both headers stay away.
  EXPECT_FALSE(polls[0].HasHeader("X-Idempotency-Key"));
  EXPECT_FALSE(polls[0].HasHeader("Content-Type"));

  const std::string log = ReadLog();
  // Finding the request's line first proves that the log was written; without it the search for
  // the token below would also pass on an empty log.
  EXPECT_NE(log.find("[MercadoPago] POST /v1/orders -> HTTP 201"), std::string::npos);
  EXPECT_EQ(log.find(kToken), std::string::npos) << "the access token never reaches the log";
}

TEST_F(MercadoPagoTest, AmountsReferencesAndKeysOfTheOrder) {
  // Two digits are printed whatever the unit. A unit of 0 counts as 100, so 7 gives "0.07" and
  // there is no division by zero. 1005 at 1000 is 1.005 and rounds half up to "1.01"; printing it
  // from a double would give "1.00", because 1.005 is stored slightly below its value.
  const struct {
    int64_t amount;
    int unitsPerMajor;
    const char* text;
  } amounts[] = {{100, 100, "1.00"}, {12345, 100, "123.45"}, {1, 100, "0.01"}, {100000000000, 100, "1000000000.00"},
                 {7, 0, "0.07"},     {1005, 1000, "1.01"},   {5, 1, "5.00"}};
  for (const auto& a : amounts) {
    p_.MinorUnitsPerMajor = a.unitsPerMajor;
    EXPECT_EQ(p_.FormatAmount(a.amount), a.text) << a.amount << " / " << a.unitsPerMajor;
  }
  p_.MinorUnitsPerMajor = 100;

  double_.ScriptStatuses({"processed"});
  // Both ids are padded with blanks to show that they are trimmed before use: the key is
  // "order-a2", not "order- a2 ".
  ASSERT_EQ(Approve(500, " a2 ", " ord-9 ").Result.Status, S::vrsSuccess);
  EXPECT_NE(double_.LastOrder()->Body.find(R"("external_reference":"ord-9")"), std::string::npos)
      << "the order id wins over the attempt id";
  EXPECT_EQ(double_.Host().RequestsTo(MP::kCreateRoute).back().Header("X-Idempotency-Key"), "order-a2");

  // With a blank attempt id a GUID takes its place, since a bare "order-" would be one key shared
  // by unrelated sales. Its 36 characters are 32 hex digits and 4 hyphens, which makes the key 42
  // long. The external reference then starts with "varnel-".
  ASSERT_EQ(Approve(500, "  ", "").Result.Status, S::vrsSuccess);
  const std::string key = double_.Host().RequestsTo(MP::kCreateRoute).back().Header("X-Idempotency-Key");
  EXPECT_TRUE(StartsWith(key, "order-")) << key;
  EXPECT_EQ(key.size(), std::string("order-").size() + 36);
  EXPECT_EQ(key.substr(6), UpperAscii(key.substr(6))) << "an upper-case GUID";
  EXPECT_NE(double_.LastOrder()->Body.find(R"("external_reference":"varnel-)"), std::string::npos);
}

TEST_F(MercadoPagoTest, AnOrderAlreadyProcessedAtCreationIsApprovedWithoutAPoll) {
  // The only status is used up by the creation answer, so the provider has its result before any
  // wait.
  double_.ScriptStatuses({"processed"});
  TVanApprovalResponse r = Approve(100);
  EXPECT_EQ(r.Result.Status, S::vrsSuccess);
  EXPECT_EQ(double_.LastOrder()->Polls, 0);
  EXPECT_EQ(Waited(), 0u);
}

// "processed" is an approval only as the order's one payment, processed, of
// the amount asked, with ids a receipt can print; anything else is left open
// for recovery.
TEST_F(MercadoPagoTest, AProcessedOrderIsApprovedOnlyAsOnePaymentOfTheAmountAskedWithPrintableIds) {
  using ojson = nlohmann::ordered_json;
  // Gives each call of answered() a key of its own, so no case is taken for a repetition of the
  // one before.
  int attempt = 0;
  // Replaces the creation answer, once, by HTTP 201 with the given body. The sale is always 10000
  // minor units, so "100.00" is the amount a payment has to show.
  auto answered = [&](const std::string& body) {
    TRouteFault f = TRouteFault::Answer(201, "", body);
    f.Times = 1;
    double_.Host().SetFault(MP::kCreateRoute, f);
    return Approve(10000, "hostile-" + std::to_string(++attempt));
  };
  // The honest forms of the one answer, through the same road.
  for (const ojson& payment : {ojson{{"id", "PAY-1"}, {"amount", "100.00"}, {"paid_amount", "100.00"},
                                     {"status", "processed"}},
                               ojson{{"id", "PAY-1"}, {"amount", 100}, {"status", "PROCESSED"}},
                               ojson{{"id", "PAY-1"}, {"amount", "100.0"}, {"paid_amount", nullptr},
                                     {"status", "processed"}}}) {
    // The amount is compared by value: "100.00", the number 100 and "100.0" all equal 10000 minor
    // units. The payment's status is read in any case, and paid_amount may be missing or null.
    SCOPED_TRACE(payment.dump());
    ojson order = {{"id", "ORD-H"}, {"status", "processed"}};
    order["transactions"]["payments"] = ojson::array({payment});
    TVanApprovalResponse r = answered(order.dump());
    EXPECT_EQ(r.Result.Status, S::vrsSuccess) << r.Result.Message;
    EXPECT_EQ(r.ApprovalNo, "ORD-H");
    EXPECT_EQ(r.VanTransactionNo, "PAY-1");
  }
  // Ids padded with NUL or ended with CR: trimmed as any text's ends are.
  const auto orderIds = PaddedTerminalTexts("ORD-H");
  const auto paymentIds = PaddedTerminalTexts("PAY-1");
  // One index walks both lists, so each order id is paired with the payment id at the same place,
  // and the lists have to be of equal length.
  for (size_t i = 0; i < orderIds.size(); ++i) {
    SCOPED_TRACE("ids with " + orderIds[i].first);
    ojson order = {{"id", orderIds[i].second}, {"status", "processed"}};
    order["transactions"]["payments"] = ojson::array(
        {{{"id", paymentIds[i].second}, {"amount", "100.00"}, {"paid_amount", "100.00"}, {"status", "processed"}}});
    TVanApprovalResponse r = answered(order.dump());
    EXPECT_EQ(r.Result.Status, S::vrsSuccess) << r.Result.Message;
    EXPECT_EQ(r.ApprovalNo, "ORD-H");
    EXPECT_EQ(r.VanTransactionNo, "PAY-1");
    // The stored meta data must hold the trimmed id too, since it is written apart from
    // VanTransactionNo.
    EXPECT_EQ(ojson::parse(r.PaymentMetaJson).value("mp_payment_id", ""), "PAY-1");
  }

  for (const THostileCardAnswer& a : HostileMercadoPagoOrders("ORD-H", "100.00")) {
    SCOPED_TRACE(a.Name);
    TVanApprovalResponse r = answered(a.Body);
    if (ExpectNoApproval(a, r,
                         "Mercado Pago reported the order processed without a payment of the amount asked. Check "
                         "terminal before retrying.")) {
      // Without an approval the order id is still kept in ApprovalNo and the answer is kept
      // unchanged. The code stays empty: neither "0000" nor a reason for a decline would be true
      // here.
      EXPECT_EQ(r.ApprovalNo, "ORD-H") << "the order to look up";
      EXPECT_EQ(r.ResponseCode, "");
      EXPECT_EQ(r.RawResponse, a.Body);
    }
  }
  EXPECT_EQ(Waited(), 0u) << "every answer came with the order: no poll";
}

TEST_F(MercadoPagoTest, EveryEndOfTheOrderOtherThanProcessedIsADecline) {
  // The message is the status in lower case, followed by a blank and the detail if there is one:
  // "expired" has none and stands alone. Both spellings, canceled and cancelled, end the order.
  const struct {
    const char* status;
    const char* detail;
    const char* message;
  } cases[] = {{"failed", "rejected_by_issuer", "failed rejected_by_issuer"},
               {"expired", "", "expired"},
               {"canceled", "canceled_on_terminal", "canceled canceled_on_terminal"},
               {"CANCELLED", "", "cancelled"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    double_.ScriptStatuses({"created", "at_terminal", c.status}, c.detail);
    // The status is part of the attempt id, so each case gets an order of its own to follow.
    TVanApprovalResponse r = Approve(2000, std::string("end-") + c.status);
    auto order = double_.LastOrder();
    EXPECT_EQ(r.Result.Status, S::vrsDeclined);
    EXPECT_EQ(r.Result.Message, c.message);
    EXPECT_EQ(r.ResponseMessage, c.message);
    EXPECT_EQ(r.ResponseCode, LowerAscii(c.status));
    EXPECT_EQ(r.ApprovalNo, order->Id);
    EXPECT_EQ(r.VanTransactionNo, order->PaymentId);
    // The order has already ended, so unlike after a time-out there is nothing to cancel.
    EXPECT_EQ(order->Cancels, 0);
  }
}

TEST_F(MercadoPagoTest, TheTimeOutCancelsTheOrderAndLeavesTheOutcomeOpen) {
  // The last status keeps answering once the script is used up, so the order stays open through
  // all six polls.
  double_.ScriptStatuses({"created", "at_terminal"});
  const uint64_t start = GetTickCount64();
  TVanApprovalResponse r = Approve(4500);
  auto order = double_.LastOrder();
  // The cancel succeeds at the double, and still the result is vrsNoResponse and not a decline.
  // The order id is returned so that the order can be looked up before anyone pays a second time.
  EXPECT_EQ(r.Result.Status, S::vrsNoResponse);
  EXPECT_EQ(r.ResponseMessage, "Terminal confirmation timed out. Check terminal before retrying.");
  EXPECT_EQ(r.ResponseCode, "TIMEOUT");
  EXPECT_EQ(r.ApprovalNo, order->Id);
  EXPECT_EQ(order->Cancels, 1);
  EXPECT_EQ(order->Status, "canceled");
  EXPECT_EQ(GetTickCount64() - start, 9000u) << "six polls of 1500 ms";
  EXPECT_EQ(order->Polls, 6);
  auto cancel = double_.Host().RequestsTo(MP::kCancelRoute);
  ASSERT_EQ(cancel.size(), 1u);
  // Only the start of the key is checked; what follows the last hyphen is left open here.
  EXPECT_TRUE(StartsWith(cancel[0].Header("X-Idempotency-Key"), "cancel-" + order->Id + "-"));
  EXPECT_EQ(cancel[0].Body, "");
  EXPECT_FALSE(cancel[0].HasHeader("Content-Type")) << "a cancel carries no body";
}

TEST_F(MercadoPagoTest, AFailedPollIsIgnoredAndPollingGoesOn) {
  double_.ScriptStatuses({"created", "at_terminal", "at_terminal", "processed"});
  // One poll loses its answer. That says nothing about the payment, so it must neither end the
  // attempt nor turn into a decline; the next poll asks again within the same time-out.
  TRouteFault drop = TRouteFault::Drop(200);
  drop.Times = 1;
  double_.Host().SetFault(MP::kPollRoute, drop);
  TVanApprovalResponse r = Approve(900);
  EXPECT_EQ(r.Result.Status, S::vrsSuccess);
  EXPECT_EQ(double_.LastOrder()->Polls, 3);
}

// The mend of a lost creation answer: the order may exist, so the request is
// sent again under its key and the one order is polled to its end.
TEST_F(MercadoPagoTest, ALostCreationAnswerIsAskedAgainUnderTheSameKeyAndGivesTheOneOrder) {
  // A 500 or 503 counts as a lost answer, because the order may have been made before the server
  // failed. The 4xx answers, in contrast, are final and are not sent again.
  const struct {
    const char* name;
    TRouteFault fault;
  } faults[] = {{"dropped connection", TRouteFault::Drop(201)},
                {"reply slower than the read time-out", TRouteFault::Delay(kSlowReplyMs)},
                {"500", TRouteFault::Answer(500)},
                {"503", TRouteFault::Answer(503)}};
  int orders = 0;
  // Taken by value because Times is changed on it below, and the table is const.
  for (auto f : faults) {
    SCOPED_TRACE(f.name);
    double_.ScriptStatuses({"created", "processed"});
    f.fault.Times = 1;
    double_.Host().SetFault(MP::kCreateRoute, f.fault);
    // Index of this case's first creation request, since the record keeps those of the earlier
    // cases as well.
    const size_t before = double_.Host().RequestsTo(MP::kCreateRoute).size();
    TVanApprovalResponse r = Approve(3300, std::string("lost-") + std::to_string(orders));
    ++orders;
    auto order = double_.LastOrder();
    EXPECT_EQ(r.Result.Status, S::vrsSuccess) << r.Result.Message;
    EXPECT_EQ(r.ApprovalNo, order->Id);
    // The counter has already gone up for this case, so the sum shows that the repeated request
    // made no second order. Creations shows that both requests did reach the order.
    EXPECT_EQ(double_.OrderCount(), orders) << "one order for one key";
    EXPECT_EQ(order->Creations, 2);
    auto create = double_.Host().RequestsTo(MP::kCreateRoute);
    ASSERT_EQ(create.size(), before + 2);
    EXPECT_EQ(create[before].Header("X-Idempotency-Key"), create[before + 1].Header("X-Idempotency-Key"));
    // The repetition must be the same request in full: a changed body under a used key would ask
    // for a different order.
    EXPECT_EQ(create[before].Body, create[before + 1].Body);
  }
}

TEST_F(MercadoPagoTest, CreationAnswersThatNeverComeEndOpenAndFailuresBeforeSendingAreUnavailable) {
  // Times is not set, so the fault stays for every creation request that follows. The double still
  // makes the order; only its answers are lost.
  double_.Host().SetFault(MP::kCreateRoute, TRouteFault::Drop(201));
  const uint64_t start = GetTickCount64();
  TVanApprovalResponse r = Approve(3300);
  EXPECT_EQ(r.Result.Status, S::vrsNoResponse);
  EXPECT_EQ(r.ResponseMessage, "No answer from Mercado Pago to the payment order. Check terminal before retrying.");
  EXPECT_EQ(r.ResponseCode, "TIMEOUT");
  // An order exists at the double, but no answer ever brought its id, so there is none to report.
  EXPECT_EQ(r.ApprovalNo, "");
  EXPECT_EQ(double_.OrderCount(), 1);
  // One request at the start and 9000 / 1500 = 6 repetitions make 7.
  EXPECT_EQ(double_.LastOrder()->Creations, 7) << "the first request and one each 1500 ms until 9000 ms";
  EXPECT_EQ(GetTickCount64() - start, 9000u);

  p_.BaseUrl = Unreachable();
  // Starts the count of Waited() again; otherwise the 9000 ms of the first half would be included
  // in the check for zero.
  Mark();
  r = Approve(3300);
  // Without a connection no order can have been made, so the outcome is certain and not left open
  // as vrsNoResponse.
  EXPECT_EQ(r.Result.Status, S::vrsUnavailable);
  // The cashier reads the program's sentence; libcurl's words are in the log.
  EXPECT_EQ(r.ResponseMessage, TransportFailureText(TTransportFailure::Unreachable));
  EXPECT_EQ(TransportWordIn(r.ResponseMessage), "") << r.ResponseMessage;
  EXPECT_NE(ReadLog().find("-> failed (Couldn't connect to server"), std::string::npos);
  EXPECT_EQ(Waited(), 0u) << "nothing left the POS: no second try";
  EXPECT_NE(r.RawRequest.find("\"type\":\"point\""), std::string::npos);
}

TEST_F(MercadoPagoTest, RefusedAndMalformedCreationAnswers) {
  // A 4xx is a decline with the server's text and the HTTP status as its code. A 201 whose body
  // gives no usable order id is vrsBadResponse with an empty code, for the order may exist all the
  // same.
  const struct {
    TRouteFault fault;
    S status;
    const char* message;
    const char* code;
  } cases[] = {
      {TRouteFault::Answer(400, "", R"({"message":"amount must be positive"})"), S::vrsDeclined,
       "amount must be positive", "400"},
      {TRouteFault::Answer(422, "", R"({"errors":[{"code":"terminal_busy","message":""}]})"), S::vrsDeclined,
       "terminal_busy", "422"},
      {TRouteFault::Answer(403, "", "[]"), S::vrsDeclined, "Mercado Pago API error (HTTP 403)", "403"},
      {TRouteFault::NotJson(), S::vrsBadResponse, "Invalid JSON response creating Mercado Pago order.", ""},
      {TRouteFault::Answer(201, "", R"({"id":"  ","status":"created"})"), S::vrsBadResponse,
       "Mercado Pago order response missing order id.", ""},
      // Nesting far beyond any limit is no JSON to read, and an id that is
      // an object is no id: neither is written back out.
      {TRouteFault::Answer(201, "", R"({"id":)" + NestedArrays(kHostileDepth) + "}"), S::vrsBadResponse,
       "Invalid JSON response creating Mercado Pago order.", ""},
      {TRouteFault::Answer(201, "", R"({"id":{"order":[1,2]},"status":"created"})"), S::vrsBadResponse,
       "Mercado Pago order response missing order id.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TRouteFault f = c.fault;
    f.Times = 1;
    double_.Host().SetFault(MP::kCreateRoute, f);
    const size_t before = double_.Host().RequestsTo(MP::kCreateRoute).size();
    // The count of requests so far goes into the attempt id, which keeps the keys of the cases
    // apart.
    TVanApprovalResponse r = Approve(700, "att-" + std::to_string(before));
    EXPECT_EQ(r.Result.Status, c.status);
    EXPECT_EQ(r.ResponseMessage, c.message);
    EXPECT_EQ(r.ResponseCode, c.code);
    EXPECT_NE(r.RawRequest.find("\"expiration_time\":\"PT5M\""), std::string::npos);
    EXPECT_EQ(double_.Host().RequestsTo(MP::kCreateRoute).size(), before + 1) << "no second try";
  }
}

TEST_F(MercadoPagoTest, MissingSettingsAndUnsupportedOperationsSendNothing) {
  const struct {
    const char* token;
    const char* terminal;
    int64_t amount;
    const char* message;
  } cases[] = {{"  ", kTerminal, 100, "Mercado Pago Access Token is not configured."},
               {kToken, " ", 100, "Mercado Pago Terminal ID is not configured."},
               {kToken, kTerminal, 0, "Payment amount must be greater than zero."},
               {kToken, kTerminal, -1, "Payment amount must be greater than zero."}};
  for (const auto& c : cases) {
    // Each case needs a new provider, because the token and the terminal are handed over when it
    // is prepared.
    Use(c.token, c.terminal);
    TVanApprovalResponse r = Approve(c.amount);
    EXPECT_EQ(r.Result.Status, S::vrsInvalidRequest);
    EXPECT_EQ(r.ResponseMessage, c.message);
  }
  Use(kToken, kTerminal);
  for (O op : {O::voCashReceiptApprove, O::voCashReceiptVoid, O::voKeyDownload, O::voInquiryByApproval}) {
    TVanApprovalResponse r = p_.Execute(Request(op, 100));
    EXPECT_EQ(r.Result.Status, S::vrsNotSupported);
    EXPECT_EQ(r.ResponseMessage, "Operation is not supported by Mercado Pago Point.");
    EXPECT_EQ(r.Operation, op);
  }
  // The record is never emptied, so this one check covers both loops above.
  EXPECT_TRUE(double_.Host().Requests().empty());

  // A stored token with a line break would add headers of its own: nothing is sent.
  Use("APP_USR-1\r\nX-Injected: yes", kTerminal);
  // The token is not blank and so passes the check of the settings. It is refused only when the
  // headers are put together, hence vrsUnavailable and not vrsInvalidRequest.
  TVanApprovalResponse r = Approve(100);
  EXPECT_EQ(r.Result.Status, S::vrsUnavailable);
  EXPECT_EQ(r.ResponseMessage, "Header Authorization contains a line break; request not sent.");
  EXPECT_TRUE(double_.Host().Requests().empty());
}

TEST(CloudProviderRegistry, TheBootstrapRegistersTheCloudProvidersWithTheProcessorsAddresses) {
  // This test has no fixture to prepare the registry, so it empties it and then registers the
  // whole list itself.
  TVanProviderRegistry::Clear();
  TVanBootstrap::RegisterAllProviders();
  // The cast gives null if the id is registered with another class, and the ASSERT then stops
  // before the pointer is used.
  auto mp = std::dynamic_pointer_cast<TVanProviderMercadoPagoPoint>(
      TVanProviderRegistry::CreateProvider("mx_mercadopago_point"));
  ASSERT_TRUE(mp);
  EXPECT_EQ(mp->BaseUrl, "https://api.mercadopago.com");
  EXPECT_EQ(mp->PollIntervalMs, 1500);
  EXPECT_EQ(mp->TimeoutMs, 90000);
  EXPECT_EQ(mp->MinorUnitsPerMajor, 100);
  EXPECT_EQ(mp->ConnectTimeoutMs, 8000);
  EXPECT_EQ(mp->IoTimeoutMs, 15000);
  auto clip = std::dynamic_pointer_cast<TVanProviderClipPinPad>(TVanProviderRegistry::CreateProvider("MX_CLIP_PINPAD"));
  ASSERT_TRUE(clip);
  EXPECT_TRUE(StartsWith(clip->PaymentBaseUrl, "https://"));
  EXPECT_TRUE(StartsWith(clip->DeviceBaseUrl, "https://"));
  EXPECT_TRUE(StartsWith(clip->RefundBaseUrl, "https://"));
  EXPECT_NE(clip->PaymentBaseUrl, clip->DeviceBaseUrl);
  EXPECT_NE(clip->PaymentBaseUrl, clip->RefundBaseUrl);
  EXPECT_EQ(clip->TimeoutMs, 90000);
}

TEST_F(MercadoPagoTest, AVoidRefundsAProcessedOrder) {
  double_.ScriptStatuses({"processed"});
  ASSERT_EQ(Approve(1500).Result.Status, S::vrsSuccess);
  const std::string paid = double_.LastOrder()->Id;
  // The blanks around the id are trimmed before it goes into the address and into the key.
  TVanApprovalResponse r = Void(O::voCreditVoid, "  " + paid + " ", "void-1");
  EXPECT_EQ(r.Result.Status, S::vrsSuccess);
  EXPECT_EQ(r.ResponseMessage, "Refunded");
  EXPECT_EQ(r.ResponseCode, "0000");
  EXPECT_EQ(r.ApprovalNo, paid);
  EXPECT_EQ(double_.Order(paid)->Status, "refunded");
  // The key names the order and the attempt: the same void sent again keeps its key, while a later
  // void of the order gets a new one.
  EXPECT_EQ(double_.Host().RequestsTo(MP::kRefundRoute).back().Header("X-Idempotency-Key"),
            "refund-" + paid + "-void-1");
}

TEST_F(MercadoPagoTest, ARefundOfAnOpenOrderFallsBackToCancellingIt) {
  // An order the terminal still shows: made directly at the double.
  double_.ScriptStatuses({"created", "at_terminal"});
  // Sent past Execute(), which would poll this order until the time-out and then cancel it. This
  // way it is still open when the void arrives.
  TMpHttpResponse made =
      p_.Request("POST", "/v1/orders", "order-direct", p_.BuildOrderBody(Request(O::voCreditApprove, 800)));
  ASSERT_EQ(made.StatusCode, 201);
  const std::string open = double_.LastOrder()->Id;

  TVanApprovalResponse r = Void(O::voCreditVoid, open);
  EXPECT_EQ(r.Result.Status, S::vrsSuccess);
  EXPECT_EQ(r.ResponseMessage, "Cancelled");
  EXPECT_EQ(r.ApprovalNo, open);
  // The counter includes the refund that was refused. The cancel follows it, and its success
  // decides the result.
  EXPECT_EQ(double_.Order(open)->Refunds, 1);
  EXPECT_EQ(double_.Order(open)->Cancels, 1);
  EXPECT_EQ(double_.Order(open)->Status, "canceled");
  EXPECT_EQ(double_.Host().RequestsTo(MP::kRefundRoute).back().Header("X-Idempotency-Key"), "refund-" + open);

  // A network cancel cancels first and never refunds.
  double_.ScriptStatuses({"created"});
  p_.Request("POST", "/v1/orders", "order-direct-2", p_.BuildOrderBody(Request(O::voCreditApprove, 800)));
  const std::string second = double_.LastOrder()->Id;
  TVanApprovalRequest cancel = Request(O::voCreditNetworkCancel, 0, "");
  // A network cancel can name its order in OriginalTransactionNo; OriginalApprovalNo is left empty
  // here.
  cancel.OriginalTransactionNo = second;
  r = p_.Execute(cancel);
  EXPECT_EQ(r.ResponseMessage, "Cancelled");
  EXPECT_EQ(double_.Order(second)->Refunds, 0);

  // Neither works: the refund's own error, with its status.
  r = Void(O::voCreditVoid, "ORD-UNKNOWN");
  EXPECT_EQ(r.Result.Status, S::vrsDeclined);
  EXPECT_EQ(r.ResponseMessage, "order not found");
  EXPECT_EQ(r.ResponseCode, "404");
  EXPECT_EQ(r.ApprovalNo, "ORD-UNKNOWN");
  EXPECT_EQ(r.RawResponse, R"({"message":"order not found"})");

  r = Void(O::voCreditVoid, " ");
  EXPECT_EQ(r.Result.Status, S::vrsInvalidRequest);
  EXPECT_EQ(r.ResponseMessage, "Mercado Pago order ID is required for refund/cancel.");
  Use("", kTerminal);
  EXPECT_EQ(Void(O::voCreditVoid, open).ResponseMessage, "Mercado Pago Access Token is not configured.");
}

TEST_F(MercadoPagoTest, IdsFromAnswersAndTheDatabaseTravelPercentEncoded) {
  // Each of these characters would change the address if sent as it is: "/" would add a path step,
  // "?" would begin a query and "#" would cut off the rest.
  double_.SetOrderIdPrefix("ORD/1 ?#&");
  double_.ScriptStatuses({"created", "processed"});
  TVanApprovalResponse r = Approve(100);
  ASSERT_EQ(r.Result.Status, S::vrsSuccess) << r.Result.Message;
  // The id is reported as the processor gave it and encoded only in the address. Stored in encoded
  // form, it would be encoded twice in the void below, "%2F" becoming "%252F".
  EXPECT_EQ(r.ApprovalNo, "ORD/1 ?#&1001");
  auto polls = double_.Host().RequestsTo(MP::kPollRoute);
  ASSERT_EQ(polls.size(), 1u);
  EXPECT_EQ(polls[0].Target, "/v1/orders/ORD%2F1%20%3F%23%261001");

  r = Void(O::voCreditVoid, "ORD/1 ?#&1001");
  EXPECT_EQ(r.ResponseMessage, "Refunded");
  EXPECT_EQ(double_.Host().RequestsTo(MP::kRefundRoute).back().Target, "/v1/orders/ORD%2F1%20%3F%23%261001/refund");
}

TEST_F(MercadoPagoTest, TheTerminalCheckReadsBothListShapesAndFindsTheTerminalInAnyCase) {
  for (bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "flat" : "under data");
    // Switches the double between a bare list and one under "data"; the same terminals must come
    // out of both.
    double_.SetFlatTerminalList(flat);
    std::vector<TMpTerminalInfo> list;
    std::string message;
    ASSERT_TRUE(p_.ListTerminals(list, message)) << message;
    EXPECT_EQ(message, "2 terminal(s) found");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].Id, kTerminal);
    EXPECT_EQ(list[1].OperatingMode, "PDV");
    EXPECT_EQ(list[1].PosId, "1001") << "numbers read as text";
    EXPECT_EQ(list[1].StoreId, "STORE-1");
    EXPECT_EQ(list[1].ExternalPosId, "POS-2");

    Use(kToken, LowerAscii(kTerminal));
    EXPECT_TRUE(p_.CheckReady(message));
    // The configured id is in lower case, but the message shows the account's own spelling.
    EXPECT_EQ(message, std::string("Terminal ") + kTerminal + " ready (PDV)");
    // The operation gives the same text as CheckReady() and needs no amount, unlike an approval.
    TVanApprovalResponse r = p_.Execute(Request(O::voCheckTerminal, 0));
    EXPECT_EQ(r.Result.Status, S::vrsSuccess);
    EXPECT_EQ(r.ResponseCode, "0000");
    EXPECT_EQ(r.ResponseMessage, message);
  }

  std::string message;
  Use(kToken, "");
  // An empty terminal id still counts as ready as long as the list can be read; the message then
  // asks for the id.
  EXPECT_TRUE(p_.CheckReady(message));
  EXPECT_EQ(message, "API connected (2 terminal(s)); enter Terminal ID.");
  Use(kToken, "GERTEC_MP35P__8701");
  EXPECT_FALSE(p_.CheckReady(message));
  EXPECT_EQ(message, "Terminal \"GERTEC_MP35P__8701\" not found in account (2 terminal(s) listed).");
  TVanApprovalResponse r = p_.Execute(Request(O::voCheckTerminal, 0));
  EXPECT_EQ(r.Result.Status, S::vrsUnavailable);
  EXPECT_EQ(r.ResponseMessage, message);

  Use("APP_USR-wrong", kTerminal);
  EXPECT_FALSE(p_.CheckReady(message));
  EXPECT_EQ(message, "invalid access token");
  Use(" ", kTerminal);
  EXPECT_FALSE(p_.CheckReady(message));
  EXPECT_EQ(message, "Mercado Pago Access Token is required.");
  // The fault is set before Use(), which does not touch the double, so the next listing meets it.
  double_.Host().SetFault(MP::kListRoute, TRouteFault::NotJson());
  Use(kToken, kTerminal);
  EXPECT_FALSE(p_.CheckReady(message));
  EXPECT_EQ(message, "Invalid JSON response from Mercado Pago.");
}

TEST(MercadoPagoErrors, TheErrorTextComesFromTheFirstMemberThatHasOne) {
  // The order of search is message, the first error's message, its code, then error, and last a
  // general text with the HTTP status. A blank text counts as missing, an entry that is not an
  // object is passed over, and a body that is empty or no object leads straight to the general
  // text.
  const struct {
    const char* body;
    int status;
    const char* text;
  } cases[] = {
      {R"({"message":"bad terminal","error":"bad_request"})", 400, "bad terminal"},
      {R"({"message":" ","errors":[{"message":"amount too low","code":"invalid_amount"}]})", 400, "amount too low"},
      {R"({"errors":[{"code":"invalid_amount"}]})", 400, "invalid_amount"},
      {R"({"errors":["text"],"error":"unauthorized"})", 401, "unauthorized"},
      {R"({"errors":[]})", 422, "Mercado Pago API error (HTTP 422)"},
      {R"(["message"])", 500, "Mercado Pago API error (HTTP 500)"},
      {"", 0, "Mercado Pago API error (HTTP 0)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TVanProviderMercadoPagoPoint::ApiErrorMessage(c.body, c.status), c.text) << c.body;
}

}  // namespace
}  // namespace varnel::test
