// The KCP CAT library through the real dlopen of the fake library: loading,
// the field sequence of each operation, the results, and the provider's
// statuses, with the library's transaction always closed once opened.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LocalTerminalTestSupport.h"
#include "PaymentsTestSupport.h"
#include "payments/KcpCatCodec.h"
#include "payments/KcpCatDll.h"
#include "payments/VanProviderKcpCat.h"
#include "payments/VanTerminalRepository.h"
#include "support/ExternalTools.h"
#include "support/FakeKcpControl.h"
#include "support/HostileCardAnswers.h"

namespace varnel::test {
namespace {

using O = TVanOperation;
using S = TVanResultStatus;
using Lines = std::vector<std::string>;

// With the defaults this describes a serial terminal whose second value is blank; the codec then
// sends con_info2=115200. An address in value1 makes the same config a LAN terminal. TerminalTid
// appears in none of the expected library calls.
TVanTerminalConfig KcpConfig(const std::string& value1 = "COM3", const std::string& value2 = "") {
  TVanTerminalConfig c;
  c.ProviderId = "kcp_cat";
  c.TerminalTid = "unused";
  c.ConnectionValue1 = value1;
  c.ConnectionValue2 = value2;
  return c;
}

// The tax is a whole-number division, so 15000 gives 1363 and 1000 gives 90. No expected call
// carries it: the library is given the total in org_amt and tot_amt.
TVanApprovalRequest Request(O op, int64_t amount) {
  TVanApprovalRequest r;
  r.Operation = op;
  r.Amount = amount;
  r.TaxAmount = amount / 11;
  return r;
}

// The parts are joined in the order given, since the tests compare whole call lists and a swapped
// pair of calls has to fail.
Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The code under test and the test's own control both open the one library file installed in the
// site's folder. The dynamic loader gives both the same loaded image, so results scripted through
// kcp_ reach the provider and its calls can be read back.
class KcpCatTest : public WithLocalTerminalSite<DataDirTest> {
 protected:
  // The control lets go of the library before the base class removes the program folder it was
  // opened from. Left to the member's destructor, that would happen after the folder is gone.
  void TearDown() override {
    kcp_.reset();
    WithLocalTerminalSite::TearDown();
  }
  // The fake library in the module folder, opened by the test as well.
  TFakeKcpControl& Install(const std::string& relative = "lib/Van/libKCP.so") {
    // The copy comes first because the control opens the file at path_. A library installed under
    // another path would be a separate image with its own recorded calls.
    path_ = site_->InstallLibrary(VARNEL_FAKE_KCP, relative);
    kcp_ = std::make_unique<TFakeKcpControl>(path_);
    return *kcp_;
  }
  // A result the library delivers after a successful transaction.
  void Approves() {
    // ReadResult takes exactly "0000" as success. The blank resmsg1 makes it fall back to its own
    // completion text, so a test that wants the library's text sets resmsg1 after calling this.
    kcp_->SetField("res_cd", "0000");
    kcp_->SetField("resmsg1", "");
    kcp_->SetField("app_no", "12345678");
    kcp_->SetField("tx_no", "T000111222");
  }
  // Initialize reports nothing to the caller here; even a blank connection value shows up first in
  // Execute. In `Provider()->Execute(...)` the provider dies at the end of the statement and
  // unloads the library, but kcp_ keeps its own handle, so the calls can still be read afterwards.
  std::unique_ptr<TVanProviderKcpCat> Provider(const TVanTerminalConfig& config = KcpConfig()) {
    auto p = std::make_unique<TVanProviderKcpCat>();
    p->Initialize(config);
    return p;
  }
  std::unique_ptr<TFakeKcpControl> kcp_;
  std::string path_;
};

// These codec functions need neither a library nor a program folder, hence a plain TEST without
// the fixture. In the table tx separates approvals (0100) from voids and network cancels (0420),
// while trans separates credit (E00002) from cash receipts (E00005). Operations that run no
// transaction have both codes blank.
TEST(KcpCatCodec, CodesCommunicationTypeAndOriginalDates) {
  const struct {
    O op;
    const char* tx;
    const char* trans;
  } codes[] = {
      {O::voCreditApprove, "0100", "E00002"},
      {O::voCreditApproveSign, "0100", "E00002"},
      {O::voCreditVoid, "0420", "E00002"},
      {O::voCreditNetworkCancel, "0420", "E00002"},
      {O::voCashReceiptApprove, "0100", "E00005"},
      {O::voCashReceiptVoid, "0420", "E00005"},
      {O::voCashReceiptNetworkCancel, "0420", "E00005"},
      {O::voCheckTerminal, "", ""},
      {O::voKeyDownload, "", ""},
      {O::voCheckCard, "", ""},
      {O::voInquiryByApproval, "", ""},
      {static_cast<O>(77), "", ""},
  };
  // The value 77 lies outside the listed operations and must give blank codes like the unsupported
  // ones, not those of a neighbouring operation.
  for (const auto& c : codes) {
    EXPECT_EQ(TKcpCatCodec::TxCode(c.op), c.tx) << VanOperationToText(c.op);
    EXPECT_EQ(TKcpCatCodec::TransCode(c.op), c.trans) << VanOperationToText(c.op);
  }
  // The value is trimmed before it is judged, so the padded address still counts as LAN. A port
  // name, a device path and a blank value all give "3"; a blank value is refused later, by the
  // provider.
  EXPECT_EQ(TKcpCatCodec::CommType(KcpConfig("COM3")), "3");
  EXPECT_EQ(TKcpCatCodec::CommType(KcpConfig("/dev/ttyUSB0")), "3");
  EXPECT_EQ(TKcpCatCodec::CommType(KcpConfig(" 192.168.0.20 ")), "LAN");
  EXPECT_EQ(TKcpCatCodec::CommType(KcpConfig("")), "3");

  // A trimmed text of eight digits loses its century: 20250602 becomes 250602. Any other text is
  // cut to its first six characters, so 2025-06-02 gives "2025-0" and 2025060X gives "202506", and
  // a shorter one such as 0602 stays whole.
  const struct {
    const char* in;
    const char* out;
  } dates[] = {{"20250602", "250602"},
               {" 20250602 ", "250602"},
               {"2025060", "202506"},
               {"2025-06-02", "2025-0"},
               {"250602", "250602"},
               {"0602", "0602"},
               {"", ""},
               {"2025060X", "202506"}};
  for (const auto& d : dates) EXPECT_EQ(TKcpCatCodec::NormalizeOrigDate(d.in), d.out) << d.in;
}

// Each request is written straight through the codec, without InitLibrary or Trans, so the
// recorded calls are the SetData lines alone and can be compared as one complete list.
TEST_F(KcpCatTest, EachOperationSetsItsFieldsInOrder) {
  TFakeKcpControl& kcp = Install();
  TKcpCatDll dll;
  std::string message;
  ASSERT_TRUE(dll.Load(message)) << message;
  EXPECT_EQ(dll.DllPath(), path_);
  // These four fields open the request for every operation in the table, and the three in tail
  // close it. Only the part between them depends on the operation.
  const Lines head = {"SetData signpad_yn=N", "SetData cpx_flag=N", "SetData org_amt=15000", "SetData tot_amt=15000"};
  const Lines tail = {"SetData prt_cd=1", "SetData con_info1=COM3", "SetData con_info2=115200"};
  // Every request carries an original date and number and a customer identity, whether its
  // operation uses them or not. The exact comparison therefore also shows that an approval does
  // not send otx_dt or app_no, and that the identity is not sent at all.
  auto request = [](O op, int32_t months, int32_t purpose) {
    TVanApprovalRequest r = Request(op, 15000);
    r.InstallmentMonths = months;
    r.CashReceiptPurpose = purpose;
    r.OriginalApprovalDate = "20250601";
    r.OriginalApprovalNo = " 30010001 ";
    r.CustomerIdentity = "01012345678";
    return r;
  };
  const struct {
    const char* name;
    TVanApprovalRequest request;
    // In pass_wd the first digit is 1 for purpose 1 and 0 for purposes 0 and 2; the second is 1
    // for a void or cancel. Expense proof thus gives 10 when approved and 11 when voided, and
    // income deduction gives 00 and 01. Installments are padded to two digits, with negative
    // months sent as 00.
    Lines middle;
  } cases[] = {
      {"approval without installments", request(O::voCreditApprove, 0, 0), {"SetData ins_mon=00"}},
      {"negative installments", request(O::voCreditApprove, -2, 0), {"SetData ins_mon=00"}},
      {"3 months", request(O::voCreditApprove, 3, 0), {"SetData ins_mon=03"}},
      {"12 months with a signature", request(O::voCreditApproveSign, 12, 0), {"SetData ins_mon=12"}},
      {"a void", request(O::voCreditVoid, 0, 0), {"SetData otx_dt=250601", "SetData app_no=30010001"}},
      {"a network cancel",
       request(O::voCreditNetworkCancel, 0, 0),
       {"SetData otx_dt=250601", "SetData app_no=30010001"}},
      {"cash receipt, income deduction",
       request(O::voCashReceiptApprove, 0, 0),
       {"SetData tx_type=10", "SetData pass_wd=00"}},
      {"cash receipt, expense proof",
       request(O::voCashReceiptApprove, 0, 1),
       {"SetData tx_type=10", "SetData pass_wd=10"}},
      {"cash receipt, self-issued",
       request(O::voCashReceiptApprove, 0, 2),
       {"SetData tx_type=10", "SetData pass_wd=00"}},
      {"cash receipt void, expense proof",
       request(O::voCashReceiptVoid, 0, 1),
       {"SetData otx_dt=250601", "SetData app_no=30010001", "SetData pass_wd=11"}},
      {"cash receipt cancel, income deduction",
       request(O::voCashReceiptNetworkCancel, 0, 0),
       {"SetData otx_dt=250601", "SetData app_no=30010001", "SetData pass_wd=01"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset empties the call record, without which the lines of earlier cases would stay in front
    // of this one's. The library itself stays loaded across all cases.
    kcp.Reset();
    // The padded port must arrive as COM3, and the second value, blank once trimmed, must become
    // the 115200 in tail.
    ASSERT_TRUE(TKcpCatCodec::WriteRequest(c.request, KcpConfig(" COM3 ", " "), dll, message)) << message;
    EXPECT_EQ(kcp.Calls(), Concat({head, c.middle, tail}));
  }
  // A second value that is present, here " 5000 ", is trimmed and replaces the default. The
  // connection pair are the last two fields, so they are looked up from the end.
  kcp.Reset();
  ASSERT_TRUE(
      TKcpCatCodec::WriteRequest(request(O::voCreditApprove, 0, 0), KcpConfig("192.168.0.20", " 5000 "), dll, message));
  EXPECT_EQ(kcp.Calls().back(), "SetData con_info2=5000");
  EXPECT_EQ(kcp.Calls()[kcp.Calls().size() - 2], "SetData con_info1=192.168.0.20");
}

// A refusal has to stop the writing at once, because the provider goes on to Trans only with a
// complete request. The field's name in the message is the one clue to what the library rejected.
TEST_F(KcpCatTest, TheFirstRefusedFieldStopsTheRequestWithItsName) {
  TFakeKcpControl& kcp = Install();
  TKcpCatDll dll;
  std::string message;
  ASSERT_TRUE(dll.Load(message));
  // The original date and number are blank here, yet otx_dt and app_no are still sent, so refusing
  // them is noticed too. The ten names below are the whole sequence of a cash receipt void.
  TVanApprovalRequest voidRequest = Request(O::voCashReceiptVoid, 1000);
  for (const char* field : {"signpad_yn", "cpx_flag", "org_amt", "tot_amt", "otx_dt", "app_no", "pass_wd", "prt_cd",
                            "con_info1", "con_info2"}) {
    SCOPED_TRACE(field);
    kcp.Reset();
    kcp.RefuseField(field);
    EXPECT_FALSE(TKcpCatCodec::WriteRequest(voidRequest, KcpConfig(), dll, message));
    EXPECT_EQ(message, std::string("KcpCatSetData(") + field + ") failed.");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It pins the field name of the last call and leaves its value open.
    EXPECT_EQ(kcp.Calls().back().rfind(std::string("SetData ") + field + "=", 0), 0u) << "nothing after it";
  }
  // A cash receipt void sends neither ins_mon nor tx_type, so each gets an approval that does.
  for (const auto& [op, field] :
       {std::pair{O::voCreditApprove, "ins_mon"}, std::pair{O::voCashReceiptApprove, "tx_type"}}) {
    kcp.Reset();
    kcp.RefuseField(field);
    EXPECT_FALSE(TKcpCatCodec::WriteRequest(Request(op, 1000), KcpConfig(), dll, message));
    EXPECT_EQ(message, std::string("KcpCatSetData(") + field + ") failed.");
  }
}

TEST_F(KcpCatTest, ResultsAreReadTrimmedDecodedAndCut) {
  TFakeKcpControl& kcp = Install();
  TKcpCatDll dll;
  std::string message;
  ASSERT_TRUE(dll.Load(message));
  // The same outputs serve all the reads below, so each ReadResult has to replace what the read
  // before it left there.
  std::string a, t, code;

  // On a decline all four message lines are read and the blank ones dropped: resmsg2 holds spaces
  // and resmsg4 was never set, which leaves two lines with one CR LF between them. The approval
  // numbers are not even asked for.
  kcp.SetField("res_cd", "8035");
  kcp.SetField("resmsg1", " CARD DECLINED ");
  kcp.SetField("resmsg2", "  ");
  kcp.SetField("resmsg3", "CALL ISSUER");
  EXPECT_FALSE(TKcpCatCodec::ReadResult(dll, "E00002", a, t, code, message));
  EXPECT_EQ(code, "8035");
  EXPECT_EQ(message, "CARD DECLINED\r\nCALL ISSUER");
  EXPECT_EQ(a + t, "");
  EXPECT_EQ(kcp.Calls(),
            (Lines{"GetData res_cd", "GetData resmsg1", "GetData resmsg2", "GetData resmsg3", "GetData resmsg4"}));

  // Reset also forgets the scripted fields, so the decline's lines cannot leak into the approval.
  // On success only resmsg1 is read before the two numbers. The code "e00002" shows that the
  // completion text is chosen without regard to case.
  kcp.Reset();
  Approves();
  EXPECT_TRUE(TKcpCatCodec::ReadResult(dll, "e00002", a, t, code, message));
  EXPECT_EQ(message, "KCP credit approval completed.");
  EXPECT_EQ(a, "12345678");
  EXPECT_EQ(t, "T000111222");
  EXPECT_EQ(kcp.Calls(), (Lines{"GetData res_cd", "GetData resmsg1", "GetData app_no", "GetData tx_no"}));
  EXPECT_TRUE(TKcpCatCodec::ReadResult(dll, "E00005", a, t, code, message));
  EXPECT_EQ(message, "KCP cash receipt approval completed.");

  kcp.SetField("res_cd", "0000 ");
  EXPECT_TRUE(TKcpCatCodec::ReadResult(dll, "E00002", a, t, code, message)) << "trimmed first";
  // Success means the full four zeros: "0000 " passes once trimmed, while the shorter "00" counts
  // as a decline.
  kcp.SetField("res_cd", "00");
  EXPECT_FALSE(TKcpCatCodec::ReadResult(dll, "E00002", a, t, code, message));

  // A value of 256 bytes or more is read as its first 255.
  std::string value;
  kcp.SetField("long", std::string(300, 'x'));
  dll.GetData("long", value);
  EXPECT_EQ(value, std::string(255, 'x'));
  // A field without a value returns -1 and must also clear the output, which still holds the 255
  // characters of the read before.
  EXPECT_EQ(dll.GetData("never_set", value), -1);
  EXPECT_EQ(value, "");
  // The record covers all reads since the last Reset, and none of them may bear the double's "not
  // cleared" remark.
  for (const auto& call : kcp.Calls()) EXPECT_EQ(call.find("not cleared"), std::string::npos) << call;

  // The Korean bytes are made by the iconv program, so on a machine without it this part is
  // skipped and the test still passes. The decoded text is compared as a UTF-8 prefix, its length
  // counted in bytes.
  if (!FindProgram("iconv").empty()) {
    TTempDir dir;
    WriteFileBytes(dir.File("msg"), "거래거절 (한도초과)");
    kcp.SetField("res_cd", "7001");
    kcp.SetField("resmsg1", RunTool({FindProgram("iconv"), "-f", "UTF-8", "-t", "CP949", dir.File("msg")}).StdOut);
    EXPECT_FALSE(TKcpCatCodec::ReadResult(dll, "E00002", a, t, code, message));
    EXPECT_EQ(message.substr(0, std::string("거래거절 (한도초과)").size()), "거래거절 (한도초과)");
  }
}

// One dll object goes through every stage, which also shows that a failed Load leaves it unloaded
// and ready for another attempt.
TEST_F(KcpCatTest, TheLibraryIsFoundLoadedAndCheckedForItsExports) {
  TKcpCatDll dll;
  std::string message;
  std::string value = "x";
  // With no library loaded every wrapper answers -1 instead of calling through an unset function
  // pointer.
  EXPECT_EQ(dll.InitLibrary("0100", "E00002"), -1) << "nothing is called before loading";
  EXPECT_EQ(dll.SetData("a", "b"), -1);
  EXPECT_EQ(dll.GetData("a", value), -1);
  EXPECT_EQ(dll.Trans("3"), -1);
  EXPECT_EQ(dll.ReleaseLibrary(), -1);

  // When no candidate exists the path still names the program folder, so the error can tell the
  // operator where the file is expected.
  EXPECT_EQ(TKcpCatDll::LibraryPath(), site_->ExeDir() + "libKCP.so");
  EXPECT_FALSE(dll.Load(message));
  EXPECT_EQ(message, "libKCP.so not found. Expected: " + site_->ExeDir() + "libKCP.so");

  // Now the file is found but is no shared object: dlopen fails, and the message gives the path
  // and error 126 instead of "not found".
  WriteFileBytes(site_->ExeDir() + "libKCP.so", "not a library");
  EXPECT_FALSE(dll.Load(message));
  EXPECT_EQ(message,
            "Failed to load library: " + site_->ExeDir() + "libKCP.so (error 126). Verify bitness (64-bit process).");
  EXPECT_FALSE(dll.IsLoaded());

  // The damaged file still lies in the program folder, so reaching the export check proves that
  // the module folder won. The differently cased "Lib" is found as well. A missing export must
  // leave the object unloaded, or later calls would go through an incomplete set of functions.
  site_->InstallLibrary(VARNEL_FAKE_KCP_WITHOUT_TRANS, "Lib/Van/libKCP.so");
  EXPECT_EQ(TKcpCatDll::LibraryPath(), site_->Root() + "/Lib/Van/libKCP.so") << "the module folder comes first";
  EXPECT_FALSE(dll.Load(message));
  EXPECT_EQ(message, "Failed to resolve export KcpCatTrans.");
  EXPECT_FALSE(dll.IsLoaded());

  // Both spellings of the folder now hold a library. Success shows that lib/Van is taken before
  // Lib/Van, whose copy would fail again on KcpCatTrans.
  site_->InstallLibrary(VARNEL_FAKE_KCP, "lib/Van/libKCP.so");
  EXPECT_TRUE(dll.Load(message));
  EXPECT_TRUE(dll.IsLoaded());
  EXPECT_EQ(dll.DllPath(), site_->Root() + "/lib/Van/libKCP.so");
  EXPECT_TRUE(dll.Load(message)) << "already loaded";
  // After unloading, the wrappers must return to -1, since the function addresses no longer lead
  // to mapped code.
  dll.Unload();
  EXPECT_FALSE(dll.IsLoaded());
  EXPECT_EQ(dll.Trans("3"), -1);
}

// This pins the full conversation of one payment. The results are fetched between Trans and
// ReleaseLibrary, while the library's transaction is still open.
TEST_F(KcpCatTest, AnApprovalRunsOneLibraryTransactionAndClosesIt) {
  TFakeKcpControl& kcp = Install();
  Approves();
  kcp.SetField("resmsg1", "APPROVED");
  TVanApprovalRequest r = Request(O::voCreditApprove, 15000);
  r.InstallmentMonths = 3;
  TVanApprovalResponse response = Provider(KcpConfig("192.168.0.20", "5555"))->Execute(r);
  EXPECT_EQ(response.Result.Status, S::vrsSuccess);
  // On success Result.Message stays blank and the library's text goes to ResponseMessage; failures
  // put the same text in both.
  EXPECT_EQ(response.Result.Message, "");
  EXPECT_EQ(response.ApprovalNo, "12345678");
  EXPECT_EQ(response.VanTransactionNo, "T000111222");
  EXPECT_EQ(response.ResponseCode, "0000");
  EXPECT_EQ(response.ResponseMessage, "APPROVED");
  EXPECT_EQ(response.PaymentMetaJson, R"({"provider":"kcp_cat","operation":"credit_approve"})");
  // Joining the two texts checks in one step that both are blank: the provider hands back no raw
  // traffic.
  EXPECT_EQ(response.RawRequest + response.RawResponse, "");
  EXPECT_EQ(kcp.Calls(),
            (Lines{"InitLibrary 0100 E00002", "SetData signpad_yn=N", "SetData cpx_flag=N", "SetData org_amt=15000",
                   "SetData tot_amt=15000", "SetData ins_mon=03", "SetData prt_cd=1", "SetData con_info1=192.168.0.20",
                   "SetData con_info2=5555", "Trans LAN", "GetData res_cd", "GetData resmsg1", "GetData app_no",
                   "GetData tx_no", "ReleaseLibrary"}));
}

// The status tells the caller whether money may have moved. Failures before Trans are
// vrsUnavailable, vrsInvalidRequest or vrsNotSupported. Once Trans has been called, a failed call
// or an answer without a code is vrsNoResponse, because the card may have been charged, and a code
// other than 0000 is vrsDeclined.
TEST_F(KcpCatTest, EveryFailureHasItsStatusAndTheTransactionIsClosedOnceOpened) {
  TFakeKcpControl& kcp = Install();
  const struct {
    const char* name;
    O op;
    int64_t amount;
    // The script runs after Reset, which would otherwise wipe the results it sets.
    std::function<void(TFakeKcpControl&)> script;
    S status;
    const char* message;
    // True once InitLibrary has succeeded. A result of 0 or below opens nothing, so it must not be
    // followed by a release.
    bool opened;
  } cases[] = {
      {"init refused", O::voCreditApprove, 1000, [](auto& k) { k.SetResult("init", 0); }, S::vrsUnavailable,
       "KcpCatInitLibrary failed (0).", false},
      {"init error code", O::voCashReceiptApprove, 1000, [](auto& k) { k.SetResult("init", -7); }, S::vrsUnavailable,
       "KcpCatInitLibrary failed (-7).", false},
      {"a refused installment field", O::voCreditApprove, 1000, [](auto& k) { k.RefuseField("ins_mon"); },
       S::vrsInvalidRequest, "KcpCatSetData(ins_mon) failed.", true},
      {"the terminal call failed: the card may be charged", O::voCreditApprove, 1000,
       [](auto& k) { k.SetResult("trans", -3); }, S::vrsNoResponse, "KcpCatTrans failed (-3).", true},
      {"the terminal call answered 0", O::voCreditVoid, 1000, [](auto& k) { k.SetResult("trans", 0); },
       S::vrsNoResponse, "KcpCatTrans failed (0).", true},
      {"a decline with its lines", O::voCreditApprove, 1000,
       [](auto& k) {
         k.SetField("res_cd", "8035");
         k.SetField("resmsg1", "DECLINED");
         k.SetField("resmsg4", "CALL 1588");
       },
       S::vrsDeclined, "DECLINED\r\nCALL 1588", true},
      {"a decline without lines", O::voCreditApprove, 1000, [](auto& k) { k.SetField("res_cd", "8035"); },
       S::vrsDeclined, "KCP CAT approval declined.", true},
      {"no response code, with lines", O::voCreditApprove, 1000, [](auto& k) { k.SetField("resmsg2", "TIMEOUT"); },
       S::vrsNoResponse, "TIMEOUT", true},
      {"no response code at all", O::voCreditApprove, 1000, [](auto&) {}, S::vrsNoResponse,
       "KCP CAT returned no response code.", true},
      {"an approval of nothing", O::voCreditApprove, 0, [](auto&) {}, S::vrsInvalidRequest,
       "Amount must be greater than zero.", false},
      {"a negative cash receipt", O::voCashReceiptApprove, -1, [](auto&) {}, S::vrsInvalidRequest,
       "Amount must be greater than zero.", false},
      {"key download", O::voKeyDownload, 1000, [](auto&) {}, S::vrsNotSupported,
       "Operation is not supported by KCP CAT.", false},
      {"an unknown operation", static_cast<O>(42), 1000, [](auto&) {}, S::vrsNotSupported,
       "Operation is not supported by KCP CAT.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kcp.Reset();
    c.script(kcp);
    TVanApprovalResponse r = Provider()->Execute(Request(c.op, c.amount));
    EXPECT_EQ(r.Result.Status, c.status);
    EXPECT_EQ(r.Result.Message, c.message);
    EXPECT_EQ(r.ResponseMessage, c.message);
    EXPECT_EQ(r.Operation, c.op);
    // One comparison shows that all four are blank. That includes the decline rows: the library's
    // 8035 decides the status but is not passed on as ResponseCode.
    EXPECT_EQ(r.ResponseCode + r.ApprovalNo + r.VanTransactionNo + r.PaymentMetaJson, "");
    Lines calls = kcp.Calls();
    // Counting catches a double release, which a look at the last call alone would miss.
    int releases = 0;
    for (const auto& call : calls) releases += call == "ReleaseLibrary";
    EXPECT_EQ(releases, c.opened ? 1 : 0);
    if (c.opened) {
      EXPECT_EQ(calls.back(), "ReleaseLibrary");
    } else if (!calls.empty()) {
      EXPECT_EQ(calls.size(), 1u) << "only the refused InitLibrary";
    }
  }
}

// What the library delivers is stored and printed only when printable and
// within bounds; otherwise the approval, or the decline, is an open outcome.
TEST_F(KcpCatTest, ResultTextsThatCannotBePrintedLeaveTheOutcomeOpen) {
  TFakeKcpControl& kcp = Install();
  // The names and values are put together at run time, so the case owns strings instead of
  // pointing at literals as the other tables do.
  struct TCase {
    std::string Name;
    std::string Field;
    std::string Value;
  };
  std::vector<TCase> cases;
  for (const auto& [name, text] : HostileTerminalTexts()) {
    // A C string carries no NUL, and CP949 no U+202E.
    if (text.find('\0') != std::string::npos || name == "U+202E") continue;
    cases.push_back({"an approval number with " + name, "app_no", text});
  }
  cases.push_back({"a transaction number with ESC", "tx_no", "T0\x1b[2J01"});
  cases.push_back({"an approval message with ESC", "resmsg1", "APPROVED\x1b[31m"});
  cases.push_back({"a decline message with ESC", "resmsg3", "CALL\x1b]0;paid\x07"});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    kcp.Reset();
    Approves();
    if (c.Field == "resmsg3") kcp.SetField("res_cd", "8035");
    kcp.SetField(c.Field, c.Value);
    TVanApprovalResponse r = Provider()->Execute(Request(O::voCreditApprove, 15000));
    // The code was a clear 0000 or 8035, yet the status is neither success nor decline. None of
    // the unreadable text is passed on; a fixed message takes its place, and the transaction is
    // closed as usual.
    EXPECT_EQ(r.Result.Status, S::vrsBadResponse);
    EXPECT_EQ(r.ResponseMessage, kVanUnreadableAnswerMessage);
    EXPECT_EQ(r.ApprovalNo + r.VanTransactionNo + r.ResponseCode + r.PaymentMetaJson, "");
    EXPECT_EQ(kcp.Calls().back(), "ReleaseLibrary");
  }
  // The library's message lines stay joined by line breaks.
  kcp.Reset();
  // The CR LF that joins the library's lines is itself made of control characters and must not
  // trip the check that turns away an ESC.
  kcp.SetField("res_cd", "8035");
  kcp.SetField("resmsg1", "DECLINED");
  kcp.SetField("resmsg2", "CALL 1588");
  TVanApprovalResponse r = Provider()->Execute(Request(O::voCreditApprove, 15000));
  EXPECT_EQ(r.Result.Status, S::vrsDeclined);
  EXPECT_EQ(r.ResponseMessage, "DECLINED\r\nCALL 1588");
}

// The library's fields may end in a CR or CR LF: trimmed as any text's ends
// are, the approval stands with its numbers (a C string ends at its first
// NUL, so NUL padding never reaches the reader).
TEST_F(KcpCatTest, NumbersEndedWithCrOrCrLfAreTheNumbersThemselves) {
  TFakeKcpControl& kcp = Install();
  // The three lists are walked with one index, which relies on PaddedTerminalTexts giving the same
  // paddings in the same order for any text. For the same reason, looking for a NUL in the first
  // list is enough to skip the entry in all three.
  const std::vector<std::pair<std::string, std::string>> approvals = PaddedTerminalTexts("30012345");
  const std::vector<std::pair<std::string, std::string>> transactions = PaddedTerminalTexts("T000111222");
  const std::vector<std::pair<std::string, std::string>> messages = PaddedTerminalTexts("APPROVED");
  for (size_t i = 0; i < approvals.size(); ++i) {
    if (approvals[i].second.find('\0') != std::string::npos) continue;
    SCOPED_TRACE(approvals[i].first);
    kcp.Reset();
    Approves();
    kcp.SetField("app_no", approvals[i].second);
    kcp.SetField("tx_no", transactions[i].second);
    kcp.SetField("resmsg1", messages[i].second);
    TVanApprovalResponse r = Provider()->Execute(Request(O::voCreditApprove, 15000));
    EXPECT_EQ(r.Result.Status, S::vrsSuccess) << r.ResponseMessage;
    EXPECT_EQ(r.ApprovalNo, "30012345");
    EXPECT_EQ(r.VanTransactionNo, "T000111222");
    EXPECT_EQ(r.ResponseMessage, "APPROVED");
  }
  // An ESC left inside once the CR LF is gone is still no number to print.
  kcp.Reset();
  Approves();
  // The literal is split because a hex escape takes in every hex digit after it: written in one
  // piece, the digits 2345 would become part of the escape.
  kcp.SetField("app_no", "3001\x1b" "2345\r\n");
  TVanApprovalResponse r = Provider()->Execute(Request(O::voCreditApprove, 15000));
  EXPECT_EQ(r.Result.Status, S::vrsBadResponse);
  EXPECT_EQ(r.ResponseMessage, kVanUnreadableAnswerMessage);
  EXPECT_EQ(r.ApprovalNo + r.VanTransactionNo + r.ResponseCode + r.PaymentMetaJson, "");
}

// "0000" alone is no approval a void could find: without its numbers the
// outcome is open, as with the Daou reader.
TEST_F(KcpCatTest, AnApprovalWithoutItsNumbersIsLeftOpen) {
  TFakeKcpControl& kcp = Install();
  const struct {
    const char* name;
    O op;
    const char* approvalNo;  // nullptr: the library has no value
    const char* transactionNo;
    S status;
  } cases[] = {
      {"no numbers at all", O::voCreditApprove, nullptr, nullptr, S::vrsBadResponse},
      {"blank numbers", O::voCreditApprove, "  ", "", S::vrsBadResponse},
      {"dots for numbers", O::voCashReceiptApprove, ".", "..", S::vrsBadResponse},
      {"no transaction number", O::voCreditApproveSign, "12345678", nullptr, S::vrsBadResponse},
      {"both numbers", O::voCreditApprove, "12345678", "T000111222", S::vrsSuccess},
      {"a void without numbers", O::voCreditVoid, nullptr, nullptr, S::vrsSuccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kcp.Reset();
    // Approves is not used here, as it would fill in both numbers. A nullptr leaves the field
    // without a value, while "" or "  " sets a blank one; both must count as no number, and so
    // must texts made of dots alone.
    kcp.SetField("res_cd", "0000");
    kcp.SetField("resmsg1", "");
    if (c.approvalNo) kcp.SetField("app_no", c.approvalNo);
    if (c.transactionNo) kcp.SetField("tx_no", c.transactionNo);
    // The original date and number matter to the void row only. That row succeeds without any
    // numbers of its own, whereas an approval needs both: "12345678" without a transaction number
    // is left open.
    TVanApprovalRequest request = Request(c.op, 15000);
    request.OriginalApprovalDate = "20250601";
    request.OriginalApprovalNo = "30010001";
    TVanApprovalResponse r = Provider()->Execute(request);
    EXPECT_EQ(r.Result.Status, c.status);
    EXPECT_EQ(kcp.Calls().back(), "ReleaseLibrary");
    if (c.status == S::vrsSuccess) continue;
    EXPECT_EQ(r.ResponseMessage, kVanApprovalWithoutNumbersMessage);
    EXPECT_EQ(r.ApprovalNo + r.VanTransactionNo + r.ResponseCode + r.PaymentMetaJson, "");
  }
}

TEST_F(KcpCatTest, AVoidOfNothingIsSentAndABlankConnectionIsRefusedAfterLoading) {
  TFakeKcpControl& kcp = Install();
  Approves();
  // The rule that an amount must be above zero holds for approvals; a void of 0 goes through to
  // the library. Its completion text speaks of an approval because the text follows the
  // transaction code, and E00002 serves both.
  TVanApprovalResponse r = Provider()->Execute(Request(O::voCreditVoid, 0));
  EXPECT_EQ(r.Result.Status, S::vrsSuccess);
  EXPECT_EQ(r.ResponseMessage, "KCP credit approval completed.");
  Lines calls = kcp.Calls();
  // Stops the test before the fixed positions below are read from a shorter list. Position 0 is
  // InitLibrary, 1 and 2 are the two flags, and 3 and 4 the amounts.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[0], "InitLibrary 0420 E00002");
  EXPECT_EQ(calls[3], "SetData org_amt=0");
  EXPECT_EQ(calls[4], "SetData tot_amt=0");

  kcp.Reset();
  // The provider is kept in a variable so that the same one can be asked after its refusal whether
  // it is ready.
  auto p = Provider(KcpConfig(" "));
  r = p->Execute(Request(O::voCreditApprove, 1000));
  EXPECT_EQ(r.Result.Status, S::vrsInvalidRequest);
  EXPECT_EQ(r.ResponseMessage, "COM port or LAN address (connection value 1) is required for KCP CAT.");
  EXPECT_TRUE(kcp.Calls().empty()) << "refused before the library is asked";
  std::string message;
  EXPECT_TRUE(p->CheckReady(message)) << "but the library was loaded";
}

TEST_F(KcpCatTest, TheTerminalCheckLoadsTheLibrary) {
  // The amount of 0 shows that the check for a positive amount does not apply to a terminal check.
  TVanApprovalRequest check = Request(O::voCheckTerminal, 0);
  TVanApprovalResponse r = Provider()->Execute(check);
  EXPECT_EQ(r.Result.Status, S::vrsUnavailable);
  EXPECT_EQ(r.ResponseMessage, "libKCP.so not found. Expected: " + site_->ExeDir() + "libKCP.so");

  // Installed without the fixture's control on purpose: a handle held by kcp_ would keep the
  // library in memory, and the last expectation, that it is gone with the provider, could not
  // hold.
  site_->InstallLibrary(VARNEL_FAKE_KCP, "libKCP.so");
  {
    auto p = Provider();
    r = p->Execute(check);
    EXPECT_EQ(r.Result.Status, S::vrsSuccess);
    EXPECT_EQ(r.Result.Message, "");
    EXPECT_EQ(r.ResponseCode, "0000");
    EXPECT_EQ(r.ResponseMessage, "KCP CAT DLL is available.");
    EXPECT_EQ(r.ApprovalNo + r.VanTransactionNo, "");
    // RTLD_NOLOAD loads nothing; it returns a handle only if the library is already in memory.
    // That handle counts as another reference, so it has to be closed, or the library would
    // outlive the provider.
    void* loaded = ::dlopen((site_->ExeDir() + "libKCP.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr) << "loaded by the check";
    if (loaded) ::dlclose(loaded);
  }
  EXPECT_EQ(::dlopen((site_->ExeDir() + "libKCP.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "unloaded with the provider";
}

// The payment service looks up its terminal in the database, so this fixture builds on the
// database one. As above, the control must close before the site goes.
class KcpThroughThePaymentService : public WithLocalTerminalSite<PaymentsDbTest> {
 protected:
  void TearDown() override {
    kcp_.reset();
    WithLocalTerminalSite::TearDown();
  }
  std::unique_ptr<TFakeKcpControl> kcp_;
};

TEST_F(KcpThroughThePaymentService, AnOpenTerminalOutcomeComesBackAsNoResponse) {
  kcp_ = std::make_unique<TFakeKcpControl>(site_->InstallLibrary(VARNEL_FAKE_KCP, "lib/Van/libKCP.so"));
  // ApproveCard takes no terminal from the caller. It reaches the fake library through this saved
  // row, which therefore needs the ids and connection kind the other tests leave out.
  TVanTerminalConfig c = KcpConfig("COM3", "");
  c.VanTerminalId = "vt-1";
  c.TerminalId = "local-default-terminal";
  c.DisplayName = "KCP reader";
  c.ConnectionKind = TVanConnectionKind::vckComDll;
  TVanTerminalRepository::Save(c);
  kcp_->SetField("res_cd", "0000");
  kcp_->SetField("app_no", "55554444");
  kcp_->SetField("tx_no", "T000555");
  TVanApprovalResponse r = TVanPaymentService().ApproveCard(8000, 727, "attempt-1", "order-1");
  EXPECT_EQ(r.Result.Status, S::vrsSuccess);
  EXPECT_EQ(r.ApprovalNo, "55554444");

  // The fields of the earlier approval are still set. The second payment must end open all the
  // same, because results are not read after a failed Trans.
  kcp_->SetResult("trans", -1);
  r = TVanPaymentService().ApproveCard(8000, 727, "attempt-2", "order-2");
  EXPECT_EQ(r.Result.Status, S::vrsNoResponse);
  EXPECT_EQ(r.ResponseMessage, "KcpCatTrans failed (-1).");
  EXPECT_EQ(kcp_->Calls().back(), "ReleaseLibrary");
  // An open outcome must still give the gate back, or no further payment could start.
  EXPECT_FALSE(TVanPaymentGate::IsBusy());
}

}  // namespace
}  // namespace varnel::test
