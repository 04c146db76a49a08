// Text forms and response rules of the card-terminal records.
#include <gtest/gtest.h>

#include "data/VanTypes.h"

namespace varnel {
namespace {

TEST(VanTypes, ConnectionKindTexts) {
  // Case is ignored but blanks are not: " tcp_agent" reads as manual. Part of a name doesn't count
  // either, so "cloud" is manual too. Anything unknown becoming manual means that a damaged
  // setting picks no device connection.
  const struct {
    const char* text;
    TVanConnectionKind kind;
  } cases[] = {
      {"tcp_agent", TVanConnectionKind::vckTcpAgent}, {"TCP_AGENT", TVanConnectionKind::vckTcpAgent},
      {" tcp_agent", TVanConnectionKind::vckManual},  {"", TVanConnectionKind::vckManual},
      {"manual", TVanConnectionKind::vckManual},      {"Com_Dll", TVanConnectionKind::vckComDll},
      {"com_port", TVanConnectionKind::vckComPort},   {"com_ocx", TVanConnectionKind::vckComOcx},
      {"cloud_api", TVanConnectionKind::vckCloudApi}, {"cloud", TVanConnectionKind::vckManual},
  };
  // The quotes in the failure text make a leading blank or an empty string visible.
  for (const auto& c : cases) EXPECT_EQ(VanConnectionKindFromText(c.text), c.kind) << '"' << c.text << '"';

  EXPECT_EQ(VanConnectionKindToText(TVanConnectionKind::vckManual), "manual");
  EXPECT_EQ(VanConnectionKindToText(TVanConnectionKind::vckCloudApi), "cloud_api");
  // 6 is one past the last kind, and its text is that of the manual fallback.
  EXPECT_EQ(VanConnectionKindToText(static_cast<TVanConnectionKind>(6)), "manual");
  // Every stored text reads back as its kind.
  for (int v = 0; v <= 5; ++v) {
    auto kind = static_cast<TVanConnectionKind>(v);
    EXPECT_EQ(VanConnectionKindFromText(VanConnectionKindToText(kind)), kind);
  }
}

TEST(VanTypes, OperationTexts) {
  EXPECT_EQ(VanOperationToText(TVanOperation::voCreditApprove), "credit_approve");
  EXPECT_EQ(VanOperationToText(TVanOperation::voCashReceiptNetworkCancel), "cash_receipt_network_cancel");
  EXPECT_EQ(VanOperationToText(TVanOperation::voInquiryByApproval), "inquiry_by_approval");
  // Unlike a connection kind, an operation outside the enum is not passed off as a real one.
  EXPECT_EQ(VanOperationToText(static_cast<TVanOperation>(11)), "unknown");
}

TEST(VanTypes, ResponseFromResultKeepsOnlyTheMessage) {
  // Shows a request refused before any answer came: status and message are carried over, while the
  // fields that a terminal would have filled stay empty.
  TVanResult r = MakeVanResult(TVanResultStatus::vrsInvalidRequest, "Amount must be greater than zero.");
  TVanApprovalResponse resp = VanResponseFromResult(r, TVanOperation::voCreditVoid);
  EXPECT_EQ(resp.Result.Status, TVanResultStatus::vrsInvalidRequest);
  EXPECT_EQ(resp.ResponseMessage, "Amount must be greater than zero.");
  EXPECT_EQ(resp.Operation, TVanOperation::voCreditVoid);
  EXPECT_TRUE(resp.ApprovalNo.empty());
  EXPECT_TRUE(resp.ResponseCode.empty());
  EXPECT_TRUE(resp.VanTransactionNo.empty());
  EXPECT_TRUE(resp.PaymentMetaJson.empty());
  EXPECT_FALSE(VanResponseSucceeded(resp));

  TVanApprovalResponse ok = VanResponseFromResult(VanResultOk("Approved"), TVanOperation::voCreditApprove);
  // The approval number is empty and the response still counts as succeeded, so success follows
  // the status of the result. A caller that needs the number has to check for it separately.
  EXPECT_TRUE(ok.ApprovalNo.empty());
  EXPECT_TRUE(VanResponseSucceeded(ok));
}

TEST(VanTypes, CapabilitiesStartCleared) {
  TVanCapabilities caps;
  // Set first, so the test can tell clearing from a record that merely started out false.
  caps.CanApprove = caps.CanInquireByApproval = true;
  InitVanCapabilities(caps);
  EXPECT_FALSE(caps.CanApprove);
  EXPECT_FALSE(caps.CanInquireByApproval);
}

}  // namespace
}  // namespace varnel
