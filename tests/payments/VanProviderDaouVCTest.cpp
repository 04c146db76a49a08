// The Daou provider against the loopback agent: every answer of the agent
// ends in its result status and text, and what went out is checked field by
// field by the agent double.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LocalTerminalTestSupport.h"
#include "PaymentsTestSupport.h"
#include "payments/DaouWireCodec.h"
#include "payments/VanProviderDaouVC.h"
#include "payments/VanTerminalRepository.h"
#include "support/ExternalTools.h"
#include "support/HostileCardAnswers.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

using A = TDaouAgentAnswer;
using O = TVanOperation;
using S = TVanResultStatus;

// The spaces around the address are deliberate: a test built on this config also depends on
// Initialize trimming it, since a host with blanks could not be connected to. The port goes in as
// text because that is the form the connection values take.
TVanTerminalConfig DaouConfig(uint16_t port, const std::string& tid = "1234567") {
  TVanTerminalConfig c;
  c.ProviderId = "daou_vc";
  c.TerminalTid = tid;
  c.ConnectionKind = TVanConnectionKind::vckTcpAgent;
  c.ConnectionValue1 = " 127.0.0.1 ";
  c.ConnectionValue2 = std::to_string(port);
  return c;
}

// Fills in just enough for a card approval. AttemptId and the original approval's date and number
// stay unset, so a test that needs them, or another operation, sets them on the result.
TVanApprovalRequest Approval(int64_t amount, int64_t tax = 0) {
  TVanApprovalRequest r;
  r.Operation = O::voCreditApprove;
  r.Amount = amount;
  r.TaxAmount = tax;
  return r;
}

// wait_ belongs to the fixture, so it outlives the providers that test bodies build from timings
// made with it. gtest constructs a new fixture for each test, so nothing recorded in it carries
// over to the next one.
class VanProviderDaouVCTest : public WithLocalTerminalSite<DataDirTest> {
 protected:
  // Returns a provider that is already initialised and uses the shortened timings. Tests that need
  // the default timings, or change single ones, construct TVanProviderDaouVC themselves and must
  // call Initialize before Execute.
  std::unique_ptr<TVanProviderDaouVC> Provider(const TVanTerminalConfig& config) {
    auto p = std::make_unique<TVanProviderDaouVC>(FastDaouTimings(wait_));
    p->Initialize(config);
    return p;
  }
  TRecordedWait wait_;
};

TEST_F(VanProviderDaouVCTest, TheAgentAddressDefaultsTo127001Port23738) {
  // Blank text falls back to the default, and so does a port that is no number or lies outside 1
  // to 65535. The two ends matter: squeezed into uint16_t, "65536" would become 0 and "-1" would
  // become 65535, but both have to give 23738. An empty TID is accepted here and is refused later,
  // by Execute.
  const struct {
    const char* host;
    const char* port;
    const char* tid;
    std::string wantHost;
    uint16_t wantPort;
    std::string wantTid;
  } cases[] = {
      {"", "", "", "127.0.0.1", 23738, ""},
      {"  ", " \t", " 1234567 ", "127.0.0.1", 23738, "1234567"},
      {" agent.local ", " 4000 ", "T", "agent.local", 4000, "T"},
      {"10.0.0.5", "port", "T", "10.0.0.5", 23738, "T"},
      {"h", "0", "T", "h", 23738, "T"},
      {"h", "65535", "T", "h", 65535, "T"},
      {"h", "65536", "T", "h", 23738, "T"},
      {"h", "-1", "T", "h", 23738, "T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + "|" + c.port);
    TVanTerminalConfig config;
    config.ConnectionValue1 = c.host;
    config.ConnectionValue2 = c.port;
    config.TerminalTid = c.tid;
    // Built without test timings on purpose, so the timeouts checked below are the provider's own
    // defaults. No agent runs in this test; the transport is created and inspected, not used.
    TVanProviderDaouVC p;
    p.Initialize(config);
    EXPECT_EQ(p.GetAgentHost(), c.wantHost);
    EXPECT_EQ(p.GetAgentPort(), c.wantPort);
    EXPECT_EQ(p.GetTerminalTid(), c.wantTid);
    auto t = p.CreateTransport();
    EXPECT_EQ(t->Host, c.wantHost);
    EXPECT_EQ(t->Port, c.wantPort);
    EXPECT_EQ(t->ConnectTimeoutMs, 5000);
    EXPECT_EQ(t->ReadTimeoutMs, 60000);
    EXPECT_EQ(t->InterByteTimeoutMs, 1000);
    EXPECT_EQ(t->ReplyDeadlineMs, 60000) << "the whole reply takes no longer than its first byte may";
    // A new transport has to start as not having sent anything, because whether the request went
    // out separates a plain failure from an open outcome.
    EXPECT_FALSE(t->RequestSent);
  }
}

TEST_F(VanProviderDaouVCTest, EachAnswerOfTheAgentEndsInItsStatusAndText) {
  // Applies a change to a default script, so a table row names just the fields in which its answer
  // differs from a normal approval.
  auto script = [](auto change) {
    TDaouAgentScript s;
    change(s);
    return s;
  };
  // message is compared with Result.Message, which stays empty on success; the text for the
  // cashier is then in ResponseMessage. code is read for successes alone, so failure rows leave it
  // empty.
  const struct {
    const char* name;
    TDaouAgentScript script;
    S status;
    std::string message;  // result message ("<where>" is host:port)
    const char* code;     // of a success
  } cases[] = {
      {"an approval", script([](auto& s) { s.Message = "APPROVED"; }), S::vrsSuccess, "", "0000"},
      {"an approval without a message", script([](auto&) {}), S::vrsSuccess, "", "0000"},
      {"a decline", script([](auto& s) {
         s.Code = "8035";
         s.ApprovalNo = "";
         s.Message = "LIMIT EXCEEDED";
       }),
       S::vrsDeclined, "LIMIT EXCEEDED", ""},
      {"a decline without a message", script([](auto& s) {
         s.Code = "8035";
         s.ApprovalNo = "";
       }),
       S::vrsDeclined, "Daou VC response parsing failed.", ""},
      {"a reply of the wrong type", script([](auto& s) { s.Answer = A::WrongType; }), S::vrsNoResponse,
       "Daou VC response could not be read.", ""},
      {"a reply too short to read", script([](auto& s) {
         // Sixty bytes followed by quiet are enough to try reading as a reply, hence "could not be
         // read". The last row goes quiet after four bytes and is reported as too short instead.
         s.Answer = A::PartialOpen;
         s.PartialBytes = 60;
       }),
       S::vrsNoResponse, "Daou VC response could not be read.", ""},
      {"a 4-byte error code", script([](auto& s) {
         // Four bytes that are an error code mean the agent refused, so the status is
         // vrsUnavailable. The cut approvals further down also deliver four bytes, but those are
         // the length field of a real reply and must end as vrsNoResponse. Length alone therefore
         // cannot decide between the two.
         s.Answer = A::ErrorCode;
         s.ErrorCode = "9999";
       }),
       S::vrsUnavailable, "Daou agent returned error code: 9999", ""},
      {"silence after the request", script([](auto& s) { s.Answer = A::Silence; }), S::vrsNoResponse,
       "Daou agent response too short (0 bytes).", ""},
      {"part of a reply, then closed", script([](auto& s) {
         s.Answer = A::PartialClose;
         s.PartialBytes = 300;
       }),
       S::vrsNoResponse, "TCP read failed (<where>): connection closed.", ""},
      // An approval cut after its length field "1305" is no error code: the
      // card may have been charged, so a retry must not be offered.
      {"an approval cut after its length field, then closed", script([](auto& s) {
         s.Answer = A::PartialClose;
         s.PartialBytes = 4;
       }),
       S::vrsNoResponse, "TCP read failed (<where>): connection closed.", ""},
      {"an approval cut after its length field, then reset", script([](auto& s) {
         // 104 is ECONNRESET in Linux numbering, so the expected text is tied to that platform.
         s.Answer = A::PartialReset;
         s.PartialBytes = 4;
       }),
       S::vrsNoResponse, "TCP read failed (<where>): socket error 104.", ""},
      {"an approval cut after its length field, then quiet", script([](auto& s) {
         // With the connection still open, the silence ends the read without a socket error. The
         // four bytes received are then judged by their number, which is why the message counts
         // them.
         s.Answer = A::PartialOpen;
         s.PartialBytes = 4;
       }),
       S::vrsNoResponse, "Daou agent response too short (4 bytes).", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new agent for each row keeps Requests() to this row's traffic, so index 0 below is the
    // request just sent.
    TDaouAgentDouble agent(c.script);
    auto p = Provider(DaouConfig(agent.Port()));
    TVanApprovalRequest request = Approval(15000, 1364);
    request.AttemptId = "attempt-1";
    TVanApprovalResponse r = p->Execute(request);
    std::string expected = c.message;
    // The port is known only once the agent listens, so the table holds a mark of seven characters
    // that is replaced here. Messages without the mark are compared as they stand.
    if (auto at = expected.find("<where>"); at != std::string::npos) expected.replace(at, 7, Where(agent.Port()));
    EXPECT_EQ(r.Result.Status, c.status);
    EXPECT_EQ(r.Result.Message, expected);
    EXPECT_EQ(r.Operation, O::voCreditApprove);
    // Exactly one request, whatever the answer was: a failed or cut reply must not make the
    // provider send the payment again. It is an ASSERT because the next line indexes the list.
    ASSERT_EQ(agent.Requests().size(), 1u);
    const TDaouAgentRequest sent = agent.Requests()[0];
    EXPECT_TRUE(sent.Problems.empty()) << ::testing::PrintToString(sent.Problems);
    EXPECT_EQ(sent.Type, "010010");
    EXPECT_EQ(sent.Tid, "1234567");
    EXPECT_EQ(sent.Amount, "15000");
    EXPECT_EQ(sent.TaxAmount, "1364");
    if (c.status == S::vrsSuccess) {
      EXPECT_EQ(r.ResponseCode, c.code);
      EXPECT_EQ(r.ApprovalNo, "30012345");
      EXPECT_EQ(r.VanTransactionNo, "000123456789");
      // When the agent sends no message the provider supplies its own text, so a success never
      // leaves ResponseMessage empty.
      EXPECT_EQ(r.ResponseMessage, c.script.Message.empty() ? "Daou VC approval completed." : c.script.Message);
      EXPECT_EQ(r.RawRequest, sent.Frame);
      // The length field counts its own four bytes: it reads 1305 and the whole reply is 1305
      // bytes long. The type follows at offset 4, and a request of type 010010 is answered by
      // 011010.
      EXPECT_EQ(r.RawResponse.size(), 1305u);
      EXPECT_EQ(r.RawResponse.substr(4, 6), "011010");
      EXPECT_EQ(r.PaymentMetaJson, R"({"provider":"daou_vc","operation":"credit_approve"})");
    } else {
      // A failure is the result alone.
      EXPECT_EQ(r.ResponseMessage, expected);
      // A concatenation is empty only if each part is, so one comparison covers all six fields.
      EXPECT_EQ(r.ResponseCode + r.ApprovalNo + r.VanTransactionNo + r.RawRequest + r.RawResponse + r.PaymentMetaJson,
                "");
    }
  }
}

// A void sends the approval number back, and recovery looks the payment up
// by both numbers: an approval without them is an open outcome.
TEST_F(VanProviderDaouVCTest, AnApprovalWithoutItsNumbersIsLeftOpen) {
  // The numbers decide here, not the code: 8035 with both numbers is a success, while 0000 lacking
  // either one is not. Dots count as no number, yet they are not blank either: 8035 with an empty
  // approval number is a decline in the test above, but with dots it is left open. Voids and cash
  // receipt voids succeed without numbers.
  const struct {
    const char* name;
    O op;
    const char* code;
    const char* approvalNo;
    const char* transactionNo;
    S status;
  } cases[] = {
      {"0000 with both numbers blank", O::voCreditApprove, "0000", "", "", S::vrsBadResponse},
      {"0000 with dots for numbers", O::voCreditApprove, "0000", ".", " . . ", S::vrsBadResponse},
      {"0000 without a transaction number", O::voCreditApprove, "0000", "30012345", "", S::vrsBadResponse},
      {"0000 without an approval number", O::voCreditApproveSign, "0000", "", "000123456789", S::vrsBadResponse},
      {"another code with dots for numbers", O::voCreditApprove, "8035", ".", ".", S::vrsBadResponse},
      {"a cash receipt with blank numbers", O::voCashReceiptApprove, "0000", "", "", S::vrsBadResponse},
      {"0000 with both numbers", O::voCreditApprove, "0000", "30012345", "000123456789", S::vrsSuccess},
      {"another code with both numbers", O::voCreditApprove, "8035", "30012345", "0001", S::vrsSuccess},
      {"a void answered without numbers", O::voCreditVoid, "0000", "", "", S::vrsSuccess},
      {"a cash receipt void without numbers", O::voCashReceiptVoid, "0000", "", "", S::vrsSuccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDaouAgentScript s;
    s.Code = c.code;
    s.ApprovalNo = c.approvalNo;
    s.TransactionNo = c.transactionNo;
    TDaouAgentDouble agent(s);
    TVanApprovalRequest request = Approval(15000, 1364);
    request.Operation = c.op;
    // These identify the payment that a void takes back. The approval rows carry them too, which
    // must not change their outcome.
    request.OriginalApprovalDate = "20250601";
    request.OriginalApprovalNo = "30010001";
    TVanApprovalResponse r = Provider(DaouConfig(agent.Port()))->Execute(request);
    ASSERT_EQ(agent.Requests().size(), 1u);
    EXPECT_EQ(r.Result.Status, c.status);
    EXPECT_EQ(r.Operation, c.op);
    if (c.status == S::vrsSuccess) {
      EXPECT_EQ(r.ApprovalNo, c.approvalNo);
      EXPECT_EQ(r.VanTransactionNo, c.transactionNo);
      continue;
    }
    EXPECT_EQ(r.ResponseMessage, kVanApprovalWithoutNumbersMessage);
    // The reply did arrive, but its code and raw text are withheld along with the numbers, so no
    // field of the response can be mistaken for part of an approval.
    EXPECT_EQ(r.ApprovalNo + r.VanTransactionNo + r.ResponseCode + r.RawResponse + r.PaymentMetaJson, "");
  }
}

// A reply dripped one byte at a time, each inside the second between bytes,
// ends at the whole reply's deadline: an open outcome, never an approval
// read twenty minutes later.
TEST_F(VanProviderDaouVCTest, AReplyDrippedPastItsDeadlineIsAnOpenOutcome) {
  // Declared before the agent, whose script holds a reference to it, so that it is destroyed after
  // the agent has stopped using it.
  TFakeClock clock;
  SetAppClockSource(&clock);
  TDaouAgentScript s;
  s.Answer = A::Drip;
  // 900 ms stays below the default limit of 1000 ms between bytes, so that limit would never trip.
  // The 60000 ms deadline is passed at about the 67th byte (67 x 900 = 60300), long before the
  // 1305 bytes of a full reply, which would take 1174500 ms.
  s.BeforeEachByte = [&clock](size_t) { clock.AdvanceMs(900); };
  TDaouAgentDouble agent(s);
  TDaouTimings timings = FastDaouTimings(wait_);
  // Real pauses so long that only the deadline can end the reply early.
  timings.ReadTimeoutMs = 20000;
  timings.InterByteTimeoutMs = 20000;
  TVanProviderDaouVC p(timings);
  p.Initialize(DaouConfig(agent.Port()));
  TVanApprovalResponse r = p.Execute(Approval(15000, 1364));
  // The clock source is global and points at a local variable, so it is reset before the
  // expectations. Nothing that could leave the test early, such as an ASSERT, may be placed
  // between setting it and this line.
  SetAppClockSource(nullptr);
  EXPECT_EQ(r.Result.Status, S::vrsNoResponse);
  EXPECT_EQ(r.ResponseMessage, "TCP read failed (" + Where(agent.Port()) + "): reply not complete within 60000 ms.");
  EXPECT_EQ(r.ApprovalNo + r.VanTransactionNo + r.RawResponse, "");
}

// What the agent sends is stored and printed only when printable; otherwise
// the approval, or the decline, is an open outcome.
TEST_F(VanProviderDaouVCTest, ReplyTextsThatCannotBePrintedLeaveTheOutcomeOpen) {
  std::vector<std::pair<std::string, TDaouAgentScript>> cases;
  for (const auto& [name, text] : HostileTerminalTexts()) {
    // The reply's fields are fixed widths of CP949 bytes: a longer text is cut
    // to its field, and U+202E has no CP949 form.
    if (text.size() > 12 || name == "U+202E") continue;
    // Only the approval number is altered and the other fields keep their defaults, so a bad
    // outcome can come from that text alone.
    TDaouAgentScript s;
    s.ApprovalNo = text;
    cases.emplace_back("an approval number with " + name, s);
  }
  TDaouAgentScript s;
  s.TransactionNo = "0001\x1b[2J89";
  cases.emplace_back("a transaction number with ESC", s);
  s = TDaouAgentScript();
  // Here both numbers are good; a control character in the message is enough to leave the approval
  // open.
  s.Message = "APPROVED\x1b[31m";
  cases.emplace_back("an approval message with ESC", s);
  s = TDaouAgentScript();
  s.Code = "8035";
  s.ApprovalNo = "";
  // The explicit length, 5 + 1 + 8 = 14, keeps the NUL and what follows it. Without it the string
  // would end at "LIMIT" and the case would be an ordinary decline. A NUL inside the text counts
  // as unprintable, whereas NULs at the end are trimmed as padding.
  s.Message = std::string("LIMIT\0EXCEEDED", 14);
  cases.emplace_back("a decline message with NUL", s);
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    TDaouAgentDouble agent(script);
    TVanApprovalResponse r = Provider(DaouConfig(agent.Port()))->Execute(Approval(15000));
    ASSERT_EQ(agent.Requests().size(), 1u);
    // This holds for the 8035 row too: a decline whose text cannot be read is not reported as a
    // decline.
    EXPECT_EQ(r.Result.Status, S::vrsBadResponse);
    EXPECT_EQ(r.ResponseMessage, kVanUnreadableAnswerMessage);
    EXPECT_EQ(r.ApprovalNo + r.VanTransactionNo + r.ResponseCode + r.RawResponse + r.PaymentMetaJson, "");
  }
}

// The agent pads a field as it likes: NUL bytes, a CR or CR LF at the end.
// Each field is trimmed as any text's ends are, so the approval stands with
// the numbers themselves, never an open outcome sent to recovery.
TEST_F(VanProviderDaouVCTest, NumbersPaddedWithNulOrEndedWithCrAreTheNumbersThemselves) {
  std::vector<std::pair<std::string, TDaouAgentScript>> cases;
  const std::vector<std::pair<std::string, std::string>> transactions = PaddedTerminalTexts("00012345");
  const std::vector<std::pair<std::string, std::string>> approvals = PaddedTerminalTexts("30012345");
  const std::vector<std::pair<std::string, std::string>> messages = PaddedTerminalTexts("APPROVED");
  // The three lists are read in step, which relies on PaddedTerminalTexts returning the same
  // paddings in the same order whatever text it is given.
  for (size_t i = 0; i < approvals.size(); ++i) {
    TDaouAgentScript s;
    s.ApprovalNo = approvals[i].second;
    s.TransactionNo = transactions[i].second;
    s.Message = messages[i].second;
    cases.emplace_back("numbers and message with " + approvals[i].first, s);
  }
  TDaouAgentScript nul;
  // Eight digits and four NULs make twelve bytes. The other number is left plain, so this row and
  // the next show that the two fields are trimmed independently.
  nul.ApprovalNo = "30012345" + std::string(4, '\0');
  nul.TransactionNo = "00012345";
  cases.emplace_back("only the approval padded with NUL", nul);
  nul = TDaouAgentScript();
  nul.ApprovalNo = "30012345";
  nul.TransactionNo = std::string("00012345\0\0\0\0", 12);
  cases.emplace_back("only the transaction number padded with NUL", nul);
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    TDaouAgentDouble agent(script);
    TVanApprovalResponse r = Provider(DaouConfig(agent.Port()))->Execute(Approval(15000, 1364));
    ASSERT_EQ(agent.Requests().size(), 1u);
    EXPECT_EQ(r.Result.Status, S::vrsSuccess) << r.ResponseMessage;
    EXPECT_EQ(r.ApprovalNo, "30012345");
    EXPECT_EQ(r.VanTransactionNo, "00012345");
    EXPECT_EQ(r.ResponseCode, "0000");
    EXPECT_EQ(r.ResponseMessage, script.Message.empty() ? "Daou VC approval completed." : "APPROVED");
  }
  // An ESC the padding leaves inside the approval is still no number to print.
  TDaouAgentScript esc;
  // The literal is split because a hex escape takes in every hex digit that follows; written
  // together, \x1b2345 would be one oversized character. The length is 4 + 1 + 4 + 3 = 12: the
  // three NULs are trimmed, the ESC in the middle remains.
  esc.ApprovalNo = std::string("3001\x1b" "2345\0\0\0", 12);
  TDaouAgentDouble agent(esc);
  TVanApprovalResponse r = Provider(DaouConfig(agent.Port()))->Execute(Approval(15000, 1364));
  EXPECT_EQ(r.Result.Status, S::vrsBadResponse);
  EXPECT_EQ(r.ResponseMessage, kVanUnreadableAnswerMessage);
  EXPECT_EQ(r.ApprovalNo + r.VanTransactionNo + r.ResponseCode + r.RawResponse + r.PaymentMetaJson, "");
}

TEST_F(VanProviderDaouVCTest, AKoreanMessageArrivesAsUtf8InEveryText) {
  if (FindProgram("iconv").empty()) GTEST_SKIP() << "iconv is not installed";
  TTempDir dir;
  WriteFileBytes(dir.File("msg"), "한도초과 거래입니다");
  // The CP949 bytes come from iconv rather than from the project's own codec, so a mistake in that
  // codec cannot cancel itself out. Nine Hangul syllables and a space make 19 bytes in CP949 and
  // 28 in UTF-8.
  std::string cp949 = RunTool({FindProgram("iconv"), "-f", "UTF-8", "-t", "CP949", dir.File("msg")}).StdOut;
  TDaouAgentScript s;
  s.Code = "8035";
  s.ApprovalNo = "";
  s.Message = cp949;
  TDaouAgentDouble agent(s);
  TVanApprovalResponse declined = Provider(DaouConfig(agent.Port()))->Execute(Approval(5000));
  EXPECT_EQ(declined.Result.Status, S::vrsDeclined);
  EXPECT_EQ(declined.ResponseMessage, "한도초과 거래입니다");

  s.Code = "0000";
  s.ApprovalNo = "30012345";
  // A lead byte without its second byte cannot be decoded and becomes U+FFFD, which is EF BF BD in
  // UTF-8. Unlike a control character it does not open the outcome: the approval stands.
  s.Message = cp949 + "\xB0";  // and a broken character at its end
  // The same agent serves both halves, so the new script has to be in place before the second
  // Execute connects.
  agent.SetScript(s);
  TVanApprovalResponse approved = Provider(DaouConfig(agent.Port()))->Execute(Approval(5000));
  ASSERT_EQ(approved.Result.Status, S::vrsSuccess);
  EXPECT_EQ(approved.ResponseMessage, "한도초과 거래입니다\xEF\xBF\xBD");
  EXPECT_NE(approved.RawResponse.find("한도초과 거래입니다"), std::string::npos) << "the raw reply is UTF-8 too";
}

TEST_F(VanProviderDaouVCTest, VoidsAndCashReceiptsSendTheirOwnFrames) {
  TDaouAgentDouble agent;
  auto p = Provider(DaouConfig(agent.Port()));
  // Field 32 is "0" for the card operations and the purpose plus one for the cash receipts: 0
  // gives "1", 1 gives "2", 2 gives "3". A void and a network cancel share one type, as do
  // approvals with and without a signature, so the operation in the metadata is what tells them
  // apart.
  const struct {
    O op;
    int32_t purpose;
    const char* type;
    const char* field32;
    const char* meta;
  } cases[] = {
      {O::voCreditVoid, 0, "040010", "0", "credit_void"},
      {O::voCreditNetworkCancel, 0, "040010", "0", "credit_network_cancel"},
      {O::voCreditApproveSign, 0, "010010", "0", "credit_approve_sign"},
      {O::voCashReceiptApprove, 1, "020040", "2", "cash_receipt_approve"},
      {O::voCashReceiptVoid, 0, "042040", "1", "cash_receipt_void"},
      {O::voCashReceiptNetworkCancel, 2, "042040", "3", "cash_receipt_network_cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(VanOperationToText(c.op));
    TVanApprovalRequest r;
    r.Operation = c.op;
    r.Amount = 11000;
    r.TaxAmount = 1000;
    r.CashReceiptPurpose = c.purpose;
    r.OriginalApprovalDate = "20250601";
    r.OriginalApprovalNo = "30010001";
    TVanApprovalResponse response = p->Execute(r);
    EXPECT_EQ(response.Result.Status, S::vrsSuccess);
    EXPECT_EQ(response.PaymentMetaJson, std::string(R"({"provider":"daou_vc","operation":")") + c.meta + "\"}");
    // One agent and one provider serve the whole table, so the list grows and the newest request
    // is at its end.
    TDaouAgentRequest sent = agent.Requests().back();
    EXPECT_TRUE(sent.Problems.empty()) << ::testing::PrintToString(sent.Problems);
    EXPECT_EQ(sent.Type, c.type);
    EXPECT_EQ(sent.Field32, c.field32);
    // Card replies are 1305 bytes long and cash receipt replies 1310. Two digits identify a card
    // approval, but both kinds of void begin with "04", so a third is needed: 040 is the card, 042
    // the cash receipt.
    EXPECT_EQ(response.RawResponse.size(),
              std::string(c.type).substr(0, 2) == "01" || std::string(c.type).substr(0, 3) == "040" ? 1305u : 1310u);
  }
}

TEST_F(VanProviderDaouVCTest, BadRequestsAreRefusedBeforeAnythingIsSent) {
  TDaouAgentDouble agent;
  // Each row breaks one rule and is otherwise valid, so the message shows which check refused it.
  // 2147483648 is one more than a signed 32-bit integer holds, which is why the amount is an
  // int64_t; the rows for unsupported operations carry a good TID and amount.
  const struct {
    const char* name;
    std::string tid;
    O op;
    int64_t amount;
    S status;
    const char* message;
  } cases[] = {
      {"a blank TID", " ", O::voCreditApprove, 1000, S::vrsInvalidRequest, "Terminal TID is required for Daou VC."},
      {"a zero amount", "1234567", O::voCreditApprove, 0, S::vrsInvalidRequest, "Amount must be greater than zero."},
      {"a void of nothing", "1234567", O::voCreditVoid, 0, S::vrsInvalidRequest, "Amount must be greater than zero."},
      {"a negative cash receipt", "1234567", O::voCashReceiptApprove, -10, S::vrsInvalidRequest,
       "Amount must be greater than zero."},
      {"an amount past the frame", "1234567", O::voCreditApprove, 2147483648LL, S::vrsInvalidRequest,
       "Amount exceeds the Daou VC limit of 2147483647."},
      {"key download", "1234567", O::voKeyDownload, 1000, S::vrsNotSupported, "Operation is not supported by Daou VC."},
      {"card check", "1234567", O::voCheckCard, 1000, S::vrsNotSupported, "Operation is not supported by Daou VC."},
      {"inquiry", "1234567", O::voInquiryByApproval, 1000, S::vrsNotSupported,
       "Operation is not supported by Daou VC."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVanApprovalRequest r;
    r.Operation = c.op;
    r.Amount = c.amount;
    TVanApprovalResponse response = Provider(DaouConfig(agent.Port(), c.tid))->Execute(r);
    EXPECT_EQ(response.Result.Status, c.status);
    EXPECT_EQ(response.ResponseMessage, c.message);
    EXPECT_EQ(response.Operation, c.op);
  }
  // Counting connections is stricter than counting requests: a refused request must not even reach
  // the point of probing whether the agent is there.
  EXPECT_EQ(agent.Connections(), 0);
}

TEST_F(VanProviderDaouVCTest, WithoutAnAgentNothingIsSentAndTheReasonIsGiven) {
  // Nothing listens on this port and no agent program is installed at the site, so the provider
  // can neither connect nor start one. The status is vrsUnavailable and not vrsNoResponse, because
  // no payment request left the till.
  uint16_t port = TDaouAgentDouble::FreePort();
  auto p = Provider(DaouConfig(port));
  TVanApprovalResponse r = p->Execute(Approval(1000));
  EXPECT_EQ(r.Result.Status, S::vrsUnavailable);
  EXPECT_EQ(r.ResponseMessage, "VAN agent executable not found: " + site_->Root() + "/Lib/Van/DaouVP");

  // The check leaves amount and TID rules aside: this request has no amount, and the provider
  // further down has an empty TID and still succeeds.
  TVanApprovalRequest check;
  check.Operation = O::voCheckTerminal;
  r = p->Execute(check);
  EXPECT_EQ(r.Result.Status, S::vrsUnavailable);
  EXPECT_EQ(r.ResponseMessage, "VAN agent executable not found: " + site_->Root() + "/Lib/Van/DaouVP");

  TDaouAgentDouble agent;
  auto ready = Provider(DaouConfig(agent.Port(), ""));
  r = ready->Execute(check);
  EXPECT_EQ(r.Result.Status, S::vrsSuccess) << "the terminal check needs no TID";
  EXPECT_EQ(r.Result.Message, "");
  EXPECT_EQ(r.ResponseCode, "0000");
  EXPECT_EQ(r.ResponseMessage, "VAN agent is already running on " + Where(agent.Port()) + ".");
  EXPECT_EQ(r.ApprovalNo + r.VanTransactionNo, "");
  std::string message;
  // CheckReady hands its text back through the argument and gives the same answer as the terminal
  // check. Neither sends a frame, which the empty request list below confirms.
  EXPECT_TRUE(ready->CheckReady(message));
  EXPECT_EQ(message, "VAN agent is already running on " + Where(agent.Port()) + ".");
  EXPECT_TRUE(agent.Requests().empty());
}

TEST_F(VanProviderDaouVCTest, TheProviderStartsTheAgentProgramAndIsApproved) {
  uint16_t port = TDaouAgentDouble::FreePort();
  // The program begins to listen 300 ms after its start, so the provider has to wait for it to
  // come up instead of giving up at the first refused connection.
  std::string path = site_->InstallAgent({"port=" + std::to_string(port), "start_delay_ms=300"});
  TDaouTimings timings = FastDaouTimings(wait_);
  timings.Agent.Sleep = nullptr;  // the real agent needs real time
  // A program of its own answers later than the in-process double on a busy machine.
  timings.ConnectTimeoutMs = 5000;
  timings.ReadTimeoutMs = 5000;
  timings.InterByteTimeoutMs = 1000;
  TVanProviderDaouVC p(timings);
  p.Initialize(DaouConfig(port));
  TVanApprovalResponse r = p.Execute(Approval(15000, 1364));
  EXPECT_EQ(r.Result.Status, S::vrsSuccess) << r.ResponseMessage;
  EXPECT_EQ(r.ApprovalNo, "30012345");
  // One launch exactly: the slow start must not lead the provider to start a second agent.
  ASSERT_EQ(TLocalTerminalSite::Launches(ExtractFileDir(path), 1).size(), 1u);
  // The program's agent noted the frame as sound.
  std::string requests;
  // The log is written by another process and may appear after the reply, so it is polled. The
  // condition also stores what it read; if the wait runs out, the comparison below fails with an
  // empty string.
  WaitUntil([&] { return !(requests = ReadFileBytes(ExtractFileDir(path) + "/requests.log")).empty(); });
  EXPECT_EQ(requests, "010010 0\n");
}

// The card payment service with this terminal registered on the Daou agent.
using DaouThroughThePaymentService = WithLocalTerminalSite<PaymentsDbTest>;

TEST_F(DaouThroughThePaymentService, ACardApprovalRunsThroughTheAgent) {
  TDaouAgentScript s;
  s.Message = "APPROVED";
  TDaouAgentDouble agent(s);
  // This TID differs from the helper's default, so finding it in the sent frame proves that the
  // saved configuration was used.
  TVanTerminalConfig c = DaouConfig(agent.Port(), "7654321");
  c.VanTerminalId = "vt-1";
  c.TerminalId = "local-default-terminal";
  c.DisplayName = "Counter reader";
  TVanTerminalRepository::Save(c);
  // The service is not told about the terminal; it has to find the provider through what the
  // repository saved, so Save must come first.
  EXPECT_EQ(TVanPaymentService().GetActiveProviderId(), "daou_vc");
  TVanApprovalResponse r = TVanPaymentService().ApproveCard(15000, 1364, "attempt-1", "order-1");
  EXPECT_EQ(r.Result.Status, S::vrsSuccess);
  EXPECT_EQ(r.ResponseMessage, "APPROVED");
  EXPECT_EQ(r.ApprovalNo, "30012345");
  ASSERT_EQ(agent.Requests().size(), 1u);
  EXPECT_EQ(agent.Requests()[0].Tid, "7654321");
  EXPECT_EQ(agent.Requests()[0].Amount, "15000");
  EXPECT_EQ(agent.Requests()[0].TaxAmount, "1364");
  // The gate has to be free again once the approval returns, or the next payment would find it
  // busy.
  EXPECT_FALSE(TVanPaymentGate::IsBusy());
}

}  // namespace
}  // namespace varnel::test
