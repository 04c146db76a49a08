// The documents beside the receipt: the interim bill (the table balance
// after earlier payments, with the Brazilian tip and Pix blocks on it, and
// the large table line of a bill another terminal asked for), the kitchen
// order and VOID tickets (read back from their ESC/POS bytes), the guest QR
// slip in English and in Korean, and the coupon slip.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "payments/PixPayloadBuilder.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "sales/flow/SalesFlowTestSupport.h"

namespace varnel::test {
namespace {

using T = TReceiptTemplates;

// Trimming removes centring and indents, so the helpers below compare text and not its place on
// the paper. Blanks inside a line are kept.
std::vector<std::string> PreviewLines(const std::string& preview) {
  std::vector<std::string> out;
  for (const std::string& line : SplitString(preview, '\n')) out.push_back(TrimText(line));
  return out;
}

// The whole trimmed line must be equal; "Table 5" is not found in "QR ORDER - Table 5". The tests
// on table names depend on this.
bool Has(const std::string& preview, const std::string& line) {
  for (const std::string& l : PreviewLines(preview))
    if (l == line) return true;
  return false;
}

int CountLines(const std::string& preview, const std::string& line) {
  int n = 0;
  for (const std::string& l : PreviewLines(preview)) n += l == line ? 1 : 0;
  return n;
}

// The text as one line of single blanks, so that wrapped lines read whole.
std::string Flat(const std::string& preview) {
  std::string out;
  for (const std::string& l : PreviewLines(preview)) {
    if (l.empty()) continue;
    if (!out.empty()) out += " ";
    out += l;
  }
  return out;
}

// Counts in the joined text, so a sentence wrapped over two lines is still one hit. The text must
// not be empty, because the search moves on by its length.
int CountText(const std::string& preview, const std::string& text) {
  const std::string flat = Flat(preview);
  int n = 0;
  for (size_t at = flat.find(text); at != std::string::npos; at = flat.find(text, at + text.size())) ++n;
  return n;
}

// "label   value": the value of the first line that starts with the label.
std::string ValueOf(const std::string& preview, const std::string& label) {
  for (const std::string& l : PreviewLines(preview))
    if (l.compare(0, label.size(), label) == 0) return TrimText(l.substr(label.size()));
  return "<none>";
}

// Slips are built straight from drafts made by the static helpers, without selling anything. The
// database below still matters, because store details, currency and print settings are read from
// it. Both languages are set in SetUp, and tests that need another one change it themselves.
class ReceiptSlipsTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    TOrderPrintSettingsService::SetReceiptLanguageCode("en");
    TOrderPrintSettingsService::SetKitchenLanguageCode("en");
    TStoreInfo info;
    info.StoreName = "Cafe Varnel";
    TStoreContextService::UpdateStoreInfo(info);
  }
  static std::unique_ptr<TCartLine> Line(const std::string& menuId, const std::string& name, int64_t price,
                                         int32_t qty) {
    auto l = std::make_unique<TCartLine>();
    l->MenuId = menuId;
    l->MenuName = name;
    l->UnitPrice = price;
    l->Quantity = qty;
    return l;
  }
  // The totals are given by the caller and are not worked out from the lines. With a currency,
  // amounts are minor units with two decimals, so 40000 prints as 400.00; without one, the draft's
  // own currency defaults stay.
  static TOrderDraft Order(int64_t total, const std::string& currency = "") {
    TOrderDraft o;
    o.OrderId = "order-1";
    o.OrderNo = "ORD-0007";
    o.DisplayOrderNo = "0007";
    o.OrderType = "dine_in";
    o.PlacedAt = EncodeDateTime({2025, 6, 2, 12, 30, 15, 0});
    o.TableName = "T5";
    o.GuestCount = 4;
    o.Totals.Subtotal = total;
    o.Totals.Total = total;
    if (!currency.empty()) {
      o.CurrencyCode = currency;
      o.CurrencyMinorUnit = 2;
      o.CurrencyDisplayDecimals = 2;
    }
    return o;
  }
  // The amount is passed as a positive number; the bill puts the minus on it when it is deducted.
  static TTablePriorPaymentEntry Prior(int64_t amount, const char* method) {
    TTablePriorPaymentEntry p;
    p.SettlementKind = "pre_payment";
    p.PaymentMethod = method;
    p.Amount = amount;
    return p;
  }
};

TEST_F(ReceiptSlipsTest, AnInterimBillAfterTwoPaymentsShowsTheBalanceAndTipsAndPixOnIt) {
  // The currency is set on the store as well as on the draft, so both agree on BRL with two
  // decimals. The Pix block also needs its switch, a key and a city, which are set below.
  Exec("UPDATE store_profiles SET currency_code = 'BRL', currency_minor_unit = 2, currency_display_decimals = 2");
  TOrderPrintSettingsService::SetMxSuggestedTipEnabled(true);
  TOrderPrintSettingsService::SetPixQrEnabled(true);
  TOrderPrintSettingsService::SetPixKey("loja@example.com");
  TOrderPrintSettingsService::SetPixMerchantCity("Sao Paulo");
  TCartLineList lines;
  lines.push_back(Line("m-1", "Feijoada", 20000, 2));
  std::string preview;
  const TPrintBytes bytes = T::BuildInterimBill(Order(40000, "BRL"), lines, preview,
                                                {Prior(10000, "cash"), Prior(5000, "card")}, "");
  EXPECT_EQ(ValueOf(preview, "Interim bill"), "") << preview;
  // Quantity and line amount: 2 x 200.00 = 400.00. The blanks between them are part of the
  // comparison.
  EXPECT_EQ(ValueOf(preview, "Feijoada"), "2        400.00") << preview;
  EXPECT_EQ(ValueOf(preview, "Subtotal"), "400.00");
  EXPECT_EQ(ValueOf(preview, "Current Total"), "400.00");
  EXPECT_EQ(ValueOf(preview, "Prepaid - Cash"), "-100.00");
  EXPECT_EQ(ValueOf(preview, "Prepaid - Card"), "-50.00");
  // 400.00 - 100.00 - 50.00 = 250.00. The tip and the Pix amount are both based on this balance,
  // not on the full total: 10% is 25.00, which makes 275.00.
  EXPECT_EQ(ValueOf(preview, "Table balance"), "250.00");
  EXPECT_TRUE(Has(preview, "Gorjeta 10% (opcional): 25.00")) << preview;
  EXPECT_TRUE(Has(preview, "Total com gorjeta: 275.00")) << preview;
  EXPECT_TRUE(Has(preview, "Valor: R$ 250.00")) << preview;
  EXPECT_EQ(CountText(preview, "This is an intermediate bill before payment is completed."), 1) << preview;
  // The table lines of a counter bill: table and guests.
  EXPECT_TRUE(Has(preview, "Table T5"));
  EXPECT_TRUE(Has(preview, "Guests 4"));

  int keyType = 0;
  std::string key;
  // The payload takes the normalised key, so the expected text goes through the same step before
  // it is built.
  NormalizePixKey("loja@example.com", keyType, key);
  std::string expected;
  // 25000 is the balance in minor units and "0007" the display number of the draft. The expected
  // payload is built from the same parts as the bill's, so a wrong amount, store name or city
  // shows in the decoded QR.
  ASSERT_TRUE(BuildPixPayload(key, "Cafe Varnel", "Sao Paulo", 25000, "0007", expected));
  const std::vector<std::string> qr = QrPayloads(bytes);
  ASSERT_EQ(qr.size(), 1u);
  EXPECT_EQ(ZbarReadQr(qr[0]), expected);

  // Without earlier payments the current total is the big line and the amount of both blocks.
  const std::string plain = [&] {
    std::string p;
    T::BuildInterimBill(Order(40000, "BRL"), lines, p, {}, "");
    return p;
  }();
  EXPECT_EQ(ValueOf(plain, "Table balance"), "<none>");
  EXPECT_TRUE(Has(plain, "Valor: R$ 400.00")) << plain;
}

TEST_F(ReceiptSlipsTest, AnInterimBillForAnotherTerminalNamesTheTableLargeAndTheRequester) {
  TCartLineList lines;
  lines.push_back(Line("m-1", "Latte", 4500, 1));
  TOrderDraft order = Order(4500);
  order.EmployeeName = "Park";
  order.RequestNote = "  no nuts ";
  std::string preview;
  // A requester that is not blank switches the bill to its other form: the large table line and
  // the "Requested by" line appear and the guest count is dropped. The blanks around the requester
  // and the note are trimmed.
  const TPrintBytes bytes = T::BuildInterimBill(order, lines, preview, {}, " POS-2 ");
  EXPECT_TRUE(Has(preview, "Table T5")) << preview;
  EXPECT_FALSE(Has(preview, "Guests 4")) << preview;
  EXPECT_TRUE(Has(preview, "Requested by: POS-2")) << preview;
  EXPECT_TRUE(Has(preview, "Request: no nuts")) << preview;
  EXPECT_EQ(ValueOf(preview, "Date/Time"), "2025-06-02 12:30:15");
  EXPECT_EQ(ValueOf(preview, "Order No."), "0007");
  // The table line is printed double width and height.
  const std::string printed = PrintedText(bytes);
  EXPECT_NE(printed.find("Table T5\n"), std::string::npos) << printed;
  const std::string described = DescribeEscPos(TokenizeEscPos(bytes));
  // In GS ! the high four bits set the width and the low four the height, so 17, or 0x11, doubles
  // both. Matching the commands directly before the text proves that the size applies to this
  // line; ESC E 1 turns on bold.
  EXPECT_NE(described.find("GS ! 17\nESC E 1\nTEXT 'Table T5'"), std::string::npos) << described;
}

TEST_F(ReceiptSlipsTest, KitchenTicketsNameTheirKindTheTakeoutAndTheLinesButNoPrice) {
  TCartLineList lines;
  lines.push_back(Line("m-1", "Bibimbap", 9000, 2));
  TCartLineOption egg;
  egg.OptionItemName = "Fried egg";
  egg.PriceDelta = 1000;
  egg.Quantity = 1;
  // The option has a price so that the check for 1,000 below means something: the ticket must
  // print its name without it.
  lines[0]->Options.push_back(egg);
  lines.push_back(Line("m-2", "Kimchi stew", 8000, 1));
  struct TCase {
    const char* OrderType;
    bool IsVoid;
    const char* Title;
    bool Takeout;
  };
  // Takeout is recognised in any letter case, with blanks around it and with an underscore, and it
  // is independent of the VOID title, so both can appear on one ticket.
  for (const TCase& c : {TCase{"dine_in", false, "*** Kitchen Order ***", false},
                         TCase{"dine_in", true, "*** Kitchen VOID ***", false},
                         TCase{"takeout", false, "*** Kitchen Order ***", true},
                         TCase{" TAKEOUT ", false, "*** Kitchen Order ***", true},
                         TCase{"Take_Out", true, "*** Kitchen VOID ***", true}}) {
    TOrderDraft order = Order(26000);
    order.OrderType = c.OrderType;
    std::string preview;
    const TPrintBytes bytes = T::BuildKitchenTicket(order, lines, preview, c.IsVoid, "cp949");
    const std::string printed = PrintedText(bytes);
    SCOPED_TRACE(std::string(c.OrderType) + (c.IsVoid ? " void" : ""));
    EXPECT_NE(printed.find(std::string(c.Title) + "\n"), std::string::npos) << printed;
    // Compares two booleans, so the takeout mark must be present for takeout and absent for
    // dine-in.
    EXPECT_EQ(printed.find("[Takeout Order]") != std::string::npos, c.Takeout) << printed;
    for (const char* line : {"Table T5", "Guests 4", "Order No.: 0007", "Ordered At: 2025-06-02 12:30:15",
                             "2 X Bibimbap", "  + Fried egg", "1 X Kimchi stew"})
      EXPECT_NE(printed.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << printed;
    EXPECT_EQ(printed.find("9,000"), std::string::npos) << "no prices in the kitchen";
    EXPECT_EQ(printed.find("1,000"), std::string::npos) << "no prices in the kitchen";
  }
  // In Korean for a Korean kitchen, whatever the receipt language.
  TOrderPrintSettingsService::SetKitchenLanguageCode("ko");
  std::string preview;
  T::BuildKitchenTicket(Order(26000), lines, preview, true, "cp949");
  EXPECT_TRUE(Has(preview, "*** 주방 취소 ***")) << preview;
  EXPECT_TRUE(Has(preview, "주문번호: 0007")) << preview;
}

TEST_F(ReceiptSlipsTest, AKitchenTicketUsesTheKitchenPrintersEncodingNotTheReceiptPrinters) {
  TCartLineList lines;
  lines.push_back(Line("m-1", "Café crème", 4000, 1));
  std::string preview;
  // The two tickets differ in nothing but the encoding argument. GS v 0 is the ESC/POS command for
  // a raster image: it must be missing when the text is sent as characters and present when the
  // ticket is drawn.
  const TPrintBytes cp949 = T::BuildKitchenTicket(Order(4000), lines, preview, false, "cp949");
  const TPrintBytes raster = T::BuildKitchenTicket(Order(4000), lines, preview, false, "raster");
  EXPECT_EQ(EscPosNames(TokenizeEscPos(cp949)).find("GS v 0"), std::string::npos);
  EXPECT_NE(EscPosNames(TokenizeEscPos(raster)).find("GS v 0"), std::string::npos);
  EXPECT_TRUE(Has(preview, "1 X Café crème")) << preview;
}

TEST_F(ReceiptSlipsTest, TheGuestQrSlipGivesEachGuidanceOnceInEnglishAndTwiceInKorean) {
  const std::string url = "https://order.example.com/t/abc123";
  struct TCase {
    const char* Language;
    int Times;
  };
  // Times is the number of languages on the slip. English guidance is on both slips, so it is
  // expected once each time; Korean guidance is expected Times - 1 times, which is 0 on the
  // English slip and 1 on the Korean one.
  for (const TCase& c : {TCase{"en", 1}, TCase{"ko", 2}}) {
    TOrderPrintSettingsService::SetGuestQrSlipLanguageCode(c.Language);
    std::string preview;
    const TPrintBytes bytes = T::BuildGuestQrSlip(" T5 ", url, "2025-06-02 23:59", preview);
    SCOPED_TRACE(c.Language);
    for (const char* english : {"Scan the QR with your phone to order more items.", "Pay at the counter.",
                                "This QR works only for this table's current order.",
                                "It stops working after payment or a table move."})
      EXPECT_EQ(CountText(preview, english), 1) << english << "\n" << preview;
    EXPECT_EQ(CountText(preview, "결제는 카운터에서 합니다."), c.Times - 1) << preview;
    EXPECT_EQ(CountText(preview, "이 QR은 이 테이블의 지금 주문에만 쓸 수 있습니다."), c.Times - 1) << preview;
    EXPECT_EQ(CountLines(preview, "QR ORDER - Table T5"), c.Times - 1) << preview;
    // The Korean slip puts both languages into a single validity line, unlike the guidance, which
    // it prints separately for each language.
    EXPECT_TRUE(Has(preview, c.Times == 1 ? "Valid until: 2025-06-02 23:59"
                                          : "사용 가능 / Valid until: 2025-06-02 23:59"))
        << preview;
    const std::vector<std::string> qr = QrPayloads(bytes);
    ASSERT_EQ(qr.size(), 1u);
    EXPECT_EQ(ZbarReadQr(qr[0]), url);
  }
  // No time, no validity line.
  std::string preview;
  // The time is blanks, not empty, so it has to be trimmed before the slip decides whether to
  // print the line.
  T::BuildGuestQrSlip("T5", url, "  ", preview);
  EXPECT_EQ(preview.find("Valid until"), std::string::npos);
}

// A table named with its word ("테이블 5", "Table 5") is printed by its name
// alone on the bill's table lines, the large line of a bill for another
// terminal and the QR slip; a bare "5" gets the word once.
TEST_F(ReceiptSlipsTest, EveryTableLineNamesTheTableOnce) {
  struct TCase {
    const char* Language;
    const char* TableName;
    const char* Line;
    const char* EnglishQrLine;  // the slip's English line in another language; empty in English
  };
  // The word is recognised in both languages whatever the slip's language, so "테이블 5" stays as it
  // is on an English bill. Only the bare "5" gets a word, and on the Korean slip each line adds
  // the one of its own language.
  const TCase cases[] = {{"en", "Table 5", "Table 5", ""},
                         {"en", "테이블 5", "테이블 5", ""},
                         {"en", "5", "Table 5", ""},
                         {"ko", "테이블 5", "테이블 5", "QR ORDER - 테이블 5"},
                         {"ko", "Table 5", "Table 5", "QR ORDER - Table 5"},
                         {"ko", "5", "테이블 5", "QR ORDER - Table 5"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + " " + c.TableName);
    TOrderPrintSettingsService::SetReceiptLanguageCode(c.Language);
    TOrderPrintSettingsService::SetGuestQrSlipLanguageCode(c.Language);
    TCartLineList lines;
    lines.push_back(Line("m-1", "Latte", 4500, 1));
    TOrderDraft order = Order(4500);
    order.TableName = c.TableName;
    // An empty requester gives the counter bill and "POS-2" the bill with the large table line;
    // the name must be right in both forms.
    for (const char* requester : {"", "POS-2"}) {
      std::string preview;
      T::BuildInterimBill(order, lines, preview, {}, requester);
      EXPECT_EQ(CountLines(preview, c.Line), 1) << requester << "\n" << preview;
      EXPECT_EQ(CountText(preview, "Table Table"), 0) << preview;
      EXPECT_EQ(CountText(preview, "테이블 테이블"), 0) << preview;
    }
    std::string preview;
    T::BuildGuestQrSlip(c.TableName, "https://order.example.com/t/abc123", "", preview);
    EXPECT_EQ(CountLines(preview, c.Line), 1) << preview;
    // Tests the first character, so the check is skipped for the English cases, whose slip has no
    // second line.
    if (*c.EnglishQrLine) EXPECT_EQ(CountLines(preview, c.EnglishQrLine), 1) << preview;
    // The mixed pairs are counted too, because a Korean name under the English word, or the
    // reverse, would be the same doubling. A sum of zero means that none occurred.
    EXPECT_EQ(CountText(preview, "Table Table") + CountText(preview, "Table 테이블") + CountText(preview, "테이블 테이블") +
                  CountText(preview, "테이블 Table"),
              0)
        << preview;
  }
}

TEST_F(ReceiptSlipsTest, CouponSlipsStateTheDiscountTheLimitsAndTheCode) {
  // The fixture sets only the receipt and kitchen languages. The coupon wording follows the
  // thread's language, so it is fixed here until the test ends.
  TThreadAppLangScope english(TAppLang::English);
  TIssuedCoupon coupon;
  coupon.coupon_code = "AB12CD34";
  coupon.qr_payload = "AB12CD34";
  coupon.discount_kind = dkPercent;
  coupon.discount_percent = 15;
  coupon.currency_code = "KRW";
  // The expiry is a full timestamp with an offset, but the slip prints only its date.
  coupon.expires_at = "2025-07-01T23:59:59+09:00";
  std::string preview;
  TPrintBytes bytes = T::BuildCouponSlip(coupon, preview, "  Thank you!  ");
  EXPECT_TRUE(Has(preview, "COUPON")) << preview;
  EXPECT_TRUE(Has(preview, "Thank you!")) << preview;
  EXPECT_TRUE(Has(preview, "Discount: 15%")) << preview;
  EXPECT_EQ(preview.find("Max discount"), std::string::npos) << "a maximum of 0 is no limit";
  EXPECT_EQ(preview.find("Min. order"), std::string::npos);
  EXPECT_TRUE(Has(preview, "Valid until: 2025-07-01")) << preview;
  EXPECT_TRUE(Has(preview, "AB12CD34")) << preview;
  ASSERT_EQ(QrPayloads(bytes).size(), 1u);
  EXPECT_EQ(ZbarReadQr(QrPayloads(bytes)[0]), "AB12CD34");

  // Each limit gets its own line once it is above zero. KRW has no decimals, so 5000 minor units
  // print as 5,000.
  coupon.max_discount_amount_minor = 5000;
  coupon.min_order_amount_minor = 20000;
  T::BuildCouponSlip(coupon, preview, "");
  EXPECT_TRUE(Has(preview, "Max discount: 5,000 KRW")) << preview;
  EXPECT_TRUE(Has(preview, "Min. order: 20,000 KRW")) << preview;

  // The percentage of 15 is still set on the coupon; the kind decides which of the two values is
  // printed.
  coupon.discount_kind = dkAmount;
  coupon.discount_amount_minor = 3000;
  coupon.expires_at = "soon";
  T::BuildCouponSlip(coupon, preview, "");
  EXPECT_TRUE(Has(preview, "Discount: 3,000 KRW")) << preview;
  EXPECT_TRUE(Has(preview, "Valid until: soon")) << "unparsable expiry printed as it is";
}

}  // namespace
}  // namespace varnel::test
