// The provider registry, the bootstrap list and the providers without a device.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "payments/VanBootstrap.h"
#include "payments/VanProviderManual.h"
#include "payments/VanProviderRegistry.h"
#include "payments/VanProviderStub.h"

namespace varnel {
namespace {

using S = TVanResultStatus;
using O = TVanOperation;
using K = TVanConnectionKind;

// Fixture for tests of the static registry. They work on the real bootstrap list, so a provider
// added to or taken from that list changes the order and the count expected below.
class VanProviders : public ::testing::Test {
 protected:
  // Clearing first makes the order of ids that of the bootstrap alone, whatever was registered
  // before.
  void SetUp() override {
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
  }
  // One test replaces a provider in the shared registry. Filling it again keeps the replacement
  // from reaching tests that run later in the same program.
  void TearDown() override {
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
  }
  // Initialises with an empty configuration, which is enough for the manual provider and the stubs
  // used here. An unknown id throws in CreateProvider() before the pointer is used.
  static IVanProviderRef Ready(const std::string& id) {
    IVanProviderRef p = TVanProviderRegistry::CreateProvider(id);
    p->Initialize(TVanTerminalConfig());
    return p;
  }
  static TVanApprovalResponse Run(IVanProvider& p, O op, int64_t amount) {
    TVanApprovalRequest r;
    r.Operation = op;
    r.Amount = amount;
    return p.Execute(r);
  }
};

// Writes the ten capabilities as digits in the order of the list below, so a table row can be
// compared at a glance. "1100001000" means approve, void and check terminal, and nothing else.
std::string Flags(const TVanCapabilities& c) {
  std::string s;
  for (bool f : {c.CanApprove, c.CanVoid, c.CanNetworkCancel, c.CanApproveWithSignature, c.CanIssueCashReceipt,
                 c.CanVoidCashReceipt, c.CanCheckTerminal, c.CanDownloadKeys, c.CanCheckCard, c.CanInquireByApproval})
    s += f ? '1' : '0';
  return s;
}

TEST_F(VanProviders, TheBootstrapRegistersEveryProviderInItsOrderWithItsIdentity) {
  const struct {
    const char* id;
    const char* name;
    K kind;
    const char* caps;
  } rows[] = {
      {"manual", "수동 (연동 없음)", K::vckManual, "1100001000"},
      {"daou_vc", "DAOU (IC)", K::vckComDll, "1111111000"},
      {"daou_cat", "DAOU (CAT)", K::vckTcpAgent, "0000000000"},
      {"koces_cat", "KOCES (CAT)", K::vckTcpAgent, "0000000000"},
      {"kis_vc", "KIS (IC)", K::vckComDll, "0000000000"},
      {"kis_cat", "KIS (CAT)", K::vckTcpAgent, "0000000000"},
      {"kcp_cat", "KCP (CAT)", K::vckTcpAgent, "1111111000"},
      {"kicc_vc", "KICC (IC)", K::vckComDll, "0000000000"},
      {"kovan_vc", "KOVAN (IC)", K::vckComDll, "0000000000"},
      {"kg_inicis_cat", "KG Inicis (CAT)", K::vckTcpAgent, "0000000000"},
      {"kg_inicis_vc", "KG Inicis (IC)", K::vckComDll, "0000000000"},
      {"mx_mercadopago_point", "Mercado Pago Point", K::vckTcpAgent, "1110001000"},
      {"mx_clip_pinpad", "Clip PinPad (MX)", K::vckTcpAgent, "1110001000"},
  };
  std::vector<std::string> expectedOrder;
  for (const auto& row : rows) expectedOrder.push_back(row.id);
  EXPECT_EQ(TVanProviderRegistry::RegisteredIds(), expectedOrder);

  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    // Held until the end of the pass, so the second object made below cannot be given the same
    // address and the comparison of pointers is meaningful.
    IVanProviderRef p = TVanProviderRegistry::CreateProvider(row.id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetProviderId(), row.id);
    EXPECT_EQ(p->GetDisplayName(), row.name);
    EXPECT_EQ(p->GetConnectionKind(), row.kind);
    EXPECT_EQ(Flags(p->GetCapabilities()), row.caps);
    // Each creation is a fresh object.
    EXPECT_NE(p.get(), TVanProviderRegistry::CreateProvider(row.id).get());
  }
}

TEST_F(VanProviders, IdsAreLookedUpTrimmedAndInAnyCaseAndUnknownIdsAreRefusedAsGiven) {
  // Upper case, leading blanks and a trailing tab all fall away in the lookup, while the provider
  // reports its own id in plain form.
  EXPECT_EQ(TVanProviderRegistry::CreateProvider("  KCP_Cat \t")->GetProviderId(), "kcp_cat");
  EXPECT_TRUE(TVanProviderRegistry::IsRegistered("kis_vc"));
  EXPECT_TRUE(TVanProviderRegistry::IsRegistered("MANUAL"));
  EXPECT_FALSE(TVanProviderRegistry::IsRegistered("visa_direct"));
  EXPECT_FALSE(TVanProviderRegistry::IsRegistered(""));
  try {
    TVanProviderRegistry::CreateProvider(" visa_direct ");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // The text repeats the id untrimmed, which accounts for the two blanks after the colon and the
    // one at the end.
    EXPECT_STREQ(e.what(), "Unknown VAN provider:  visa_direct ");
  }

  // A second registration of a key replaces the first.
  TVanProviderRegistry::RegisterProvider(
      "KIS_VC ", [] { return std::make_shared<TVanProviderStub>("kis_vc", "Replaced", K::vckManual); });
  // The key was registered as "KIS_VC " and is found as "kis_vc", so registration trims and folds
  // case as the lookup does. The count stays at 13 because the entry was replaced, not added.
  EXPECT_EQ(TVanProviderRegistry::CreateProvider("kis_vc")->GetDisplayName(), "Replaced");
  EXPECT_EQ(TVanProviderRegistry::RegisteredIds().size(), 13u);
}

TEST_F(VanProviders, NoProviderRunsAnOperationBeforeItIsInitialised) {
  for (const std::string& id : TVanProviderRegistry::RegisteredIds()) {
    IVanProviderRef p = TVanProviderRegistry::CreateProvider(id);
    try {
      Run(*p, O::voCreditApprove, 1000);
      // Unlike FAIL(), this does not leave the test, so the remaining providers are still tried.
      ADD_FAILURE() << id << ": no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "VAN provider not initialized: " + id);
    }
    // The same object can be initialised after the refused call. An empty configuration is
    // accepted by each provider; the Mercado Pago one, for example, reports a missing token only
    // when an operation is run.
    EXPECT_TRUE(VanResultSucceeded(p->Initialize(TVanTerminalConfig()))) << id;
  }
}

TEST_F(VanProviders, TheManualProviderApprovesAtOnceWithoutApprovalNumbers) {
  // Approvals and cash receipts need an amount above zero, while voids and the terminal check pass
  // with 0. The value 42 is no named operation and must end in the same refusal as the unsupported
  // ones.
  const struct {
    O op;
    int64_t amount;
    S status;
    const char* code;
    const char* message;
  } cases[] = {
      {O::voCreditApprove, 1, S::vrsSuccess, "00", "Manual card payment bypass."},
      {O::voCreditApprove, 0, S::vrsInvalidRequest, "", "Amount must be greater than zero."},
      {O::voCreditApprove, -5, S::vrsInvalidRequest, "", "Amount must be greater than zero."},
      {O::voCreditApproveSign, 50000, S::vrsSuccess, "00", "Manual card payment bypass."},
      {O::voCashReceiptApprove, 0, S::vrsInvalidRequest, "", "Amount must be greater than zero."},
      {O::voCashReceiptApprove, 10, S::vrsSuccess, "00", "Manual card payment bypass."},
      {O::voCreditVoid, 0, S::vrsSuccess, "00", "Manual void/cancel bypass."},
      {O::voCreditNetworkCancel, 100, S::vrsSuccess, "00", "Manual void/cancel bypass."},
      {O::voCashReceiptVoid, 100, S::vrsSuccess, "00", "Manual void/cancel bypass."},
      {O::voCashReceiptNetworkCancel, 100, S::vrsSuccess, "00", "Manual void/cancel bypass."},
      {O::voCheckTerminal, 0, S::vrsSuccess, "00", "Manual provider is always available."},
      {O::voKeyDownload, 0, S::vrsNotSupported, "", "Operation is not supported by manual provider."},
      {O::voCheckCard, 0, S::vrsNotSupported, "", "Operation is not supported by manual provider."},
      {O::voInquiryByApproval, 0, S::vrsNotSupported, "", "Operation is not supported by manual provider."},
      {static_cast<O>(42), 10, S::vrsNotSupported, "", "Operation is not supported by manual provider."},
  };
  IVanProviderRef p = Ready("manual");
  for (const auto& c : cases) {
    SCOPED_TRACE(VanOperationToText(c.op) + " " + std::to_string(c.amount));
    TVanApprovalResponse r = Run(*p, c.op, c.amount);
    EXPECT_EQ(r.Result.Status, c.status);
    EXPECT_EQ(r.Operation, c.op);
    EXPECT_EQ(r.ResponseCode, c.code);
    EXPECT_EQ(r.ResponseMessage, c.message);
    // Nothing was sent to a processor, so even a success has no numbers to show.
    EXPECT_EQ(r.ApprovalNo, "");
    EXPECT_EQ(r.VanTransactionNo, "");
    EXPECT_EQ(VanResponseSucceeded(r), c.status == S::vrsSuccess);
    // A failure carries its message in the result as well.
    if (c.status != S::vrsSuccess) {
      EXPECT_EQ(r.Result.Message, c.message);
    }
  }
  // Starts with a text so that the check below proves CheckReady() empties it.
  std::string message = "x";
  EXPECT_TRUE(TVanProviderManual().CheckReady(message)) << "ready even before it is initialised";
  EXPECT_EQ(message, "");
}

TEST_F(VanProviders, StubsAndProvidersWithoutTheirConnectionAnswerNotImplemented) {
  const struct {
    const char* id;
    const char* message;
  } cases[] = {
      {"koces_cat", "KOCES (CAT) provider is registered but not implemented yet."},
      {"kg_inicis_vc", "KG Inicis (IC) provider is registered but not implemented yet."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    IVanProviderRef p = Ready(c.id);
    // The operations are run by their numbers, 0 to 10, and each answer must name the operation it
    // was asked for.
    for (int op = 0; op <= 10; ++op) {
      TVanApprovalResponse r = Run(*p, static_cast<O>(op), 1000);
      EXPECT_EQ(r.Result.Status, S::vrsNotImplemented);
      EXPECT_EQ(r.Result.Message, c.message);
      EXPECT_EQ(r.ResponseMessage, c.message);
      EXPECT_EQ(r.ResponseCode, "");
      EXPECT_EQ(r.Operation, static_cast<O>(op));
    }
  }

  std::string message;
  // Created without Ready(), because the first check needs a provider that is not yet initialised.
  IVanProviderRef stub = TVanProviderRegistry::CreateProvider("koces_cat");
  EXPECT_FALSE(stub->CheckReady(message));
  EXPECT_EQ(message, "Provider is not initialized.");
  stub->Initialize(TVanTerminalConfig());
  // This stub announces no capabilities, so being initialised is enough for it to be ready, even
  // though its operations still answer vrsNotImplemented.
  EXPECT_TRUE(stub->CheckReady(message));
  EXPECT_EQ(message, "");
  // A stub that announces a device's capabilities is never reported ready.
  TVanProviderStub announced("kis_vc", "KIS (IC)", K::vckComDll, TVanCapabilities{true});
  announced.Initialize(TVanTerminalConfig());
  EXPECT_FALSE(announced.CheckReady(message));
  EXPECT_EQ(message, "KIS (IC) provider is registered but not implemented yet.");
}

}  // namespace
}  // namespace varnel
