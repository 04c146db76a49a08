// The receipt's blocks one by one on orders built in the test: labels of
// lines and earlier payments, the store header of each layout preset, the
// discount, tax and payment lines, the Mexican factura and tip blocks, the
// Brazilian tip and Pix blocks (the Pix QR read back by zbarimg), and the
// print language that building leaves as it found it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "i18n/AppLanguage.h"
#include "payments/PixPayloadBuilder.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "support/CustomPaymentMethods.h"

namespace varnel::test {
namespace {

using T = TReceiptTemplates;

// Builds receipts from hand-made drafts and checks the text preview, and for QR blocks also the
// printer bytes. Most tests take a draft from Order and lines from OneLine, run them through
// Build, and look for whole printed lines with Has. Print settings and store details are not
// passed to the builder; they go through the settings and store services, so a test has to set
// them before it builds. The set-up gives each test English receipts and a complete store. The
// label and Pix tests call their template functions directly, without building a whole receipt.
class ReceiptTemplatesTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    TOrderPrintSettingsService::SetReceiptLanguageCode("en");
    SetStore("Cafe Varnel", "02-123-4567", "1 Teheran-ro");
  }
  // The business number and owner are the same for each store, so the header expectations can hold
  // them as fixed text while name, phone and address vary.
  static void SetStore(const std::string& name, const std::string& phone, const std::string& address) {
    TStoreInfo info;
    info.StoreName = name;
    info.BizNo = "123-45-67890";
    info.OwnerName = "Kim";
    info.Phone = phone;
    info.AddressLine1 = address;
    TStoreContextService::UpdateStoreInfo(info);
  }
  // Changes the currency of the store itself, in its database row. The currency argument of Order
  // changes only the draft; the tip and Pix tests need no more than that.
  static void SetStoreCurrency(const std::string& code) {
    Exec("UPDATE store_profiles SET currency_code = :code, currency_minor_unit = 2, currency_display_decimals = 2 "
         "WHERE store_profile_id = :id",
         {{"code", code}, {"id", kStore}});
  }
  static std::unique_ptr<TCartLine> Line(const std::string& menuId, const std::string& name, int64_t price,
                                         int32_t qty = 1) {
    auto l = std::make_unique<TCartLine>();
    // The line id is derived from the menu id, so two lines of the same menu item in one order
    // would share an id.
    l->LineId = menuId + "-line";
    l->MenuId = menuId;
    l->MenuName = name;
    l->UnitPrice = price;
    l->Quantity = qty;
    return l;
  }
  // A paid counter order of one line of the amount (tax included).
  static TOrderDraft Order(int64_t total, const std::string& currency = "") {
    TOrderDraft o;
    o.OrderId = "order-1";
    o.OrderNo = "ORD-0001";
    o.DisplayOrderNo = "0001";
    o.OrderStatus = "CONFIRMED";
    o.PaymentMethod = "cash";
    o.PlacedAt = EncodeDateTime({2025, 6, 2, 12, 30, 0, 0});
    o.Totals.Subtotal = total;
    o.Totals.Total = total;
    // The total includes 10% tax, so the tax is one eleventh of it: 5500 gives 500 tax and 5000
    // net. The division drops the remainder, and net is taken by subtraction so that both parts
    // still add up: 4500 gives 409 and 4091.
    o.Totals.Tax = total / 11;
    o.Totals.Net = total - total / 11;
    // Without a currency the draft keeps its default currency fields, and 4500 prints as 4,500.
    // With one, amounts count hundredths, so 12350 prints as 123.50.
    if (!currency.empty()) {
      o.CurrencyCode = currency;
      o.CurrencyMinorUnit = 2;
      o.CurrencyDisplayDecimals = 2;
    }
    return o;
  }
  static std::string Build(const TOrderDraft& order, const TCartLineList& lines,
                           const std::vector<TOrderPaymentEntry>& payments = {}, bool printBarcode = false,
                           TPrintBytes* bytes = nullptr) {
    std::string preview;
    // The order's own total is also passed as the last argument, so a test that changes
    // Totals.Total changes both. The builder fills the preview as an output argument, and the
    // bytes are handed on only when the caller asks for them.
    TPrintBytes b = T::BuildReceipt(order, lines, payments, printBarcode, preview, 0, {}, TLoyaltySettlementPreview(),
                                    false, order.Totals.Total);
    if (bytes) *bytes = b;
    return preview;
  }
  static TCartLineList OneLine(int64_t price, int32_t qty = 1) {
    TCartLineList lines;
    lines.push_back(Line("m-1", "Coffee", price, qty));
    return lines;
  }
  // The preview lines before the first separator.
  static std::string Header(const std::string& preview) {
    std::string out;
    for (const std::string& line : varnel::SplitString(preview, '\n')) {
      const std::string t = TrimText(line);
      // The check for an empty line matters: a search for anything but dashes finds nothing in an
      // empty string either, so a blank line would otherwise pass for the separator and cut the
      // header short.
      if (!t.empty() && t.find_first_not_of('-') == std::string::npos) break;
      if (!t.empty()) out += t + ";";
    }
    return out;
  }
  // Compares whole lines with only their outer blanks trimmed. The gaps between columns are
  // therefore part of each expected text, while indentation and centring are not checked.
  static bool Has(const std::string& preview, const std::string& line) {
    for (const std::string& l : varnel::SplitString(preview, '\n'))
      if (TrimText(l) == line) return true;
    return false;
  }
};

TEST_F(ReceiptTemplatesTest, LineLabelsTranslateTheSplitPseudoLinesAndMarkTakeouts) {
  struct TCase {
    const char* MenuId;
    const char* Name;
    bool Takeaway;
    const char* English;
    const char* Korean;
  };
  // The split-payment names are translated only under the dutch_pay menu id, in either letter
  // case. A name that fits no known pattern, such as the shares label without its fraction, comes
  // back unchanged, and a pseudo line gets no takeout mark even when its flag is set.
  const TCase cases[] = {
      {"m-1", "Latte", false, "Latte", "Latte"},
      {"m-1", "Latte", true, "Latte [Takeout]", "Latte [포장]"},
      {"dutch_pay", "선결제", false, "Prepaid", "선결제"},
      {"DUTCH_PAY", "잔액 결제", false, "Balance payment", "잔액 결제"},
      {"dutch_pay", "결제완료", false, "Paid", "결제완료"},
      {"dutch_pay", "분할 결제 (금액)", false, "Split payment (amount)", "분할 결제 (금액)"},
      {"dutch_pay", "분할 결제 (잔액)", false, "Split payment (balance)", "분할 결제 (잔액)"},
      {"dutch_pay", "분할 결제 (1/3인분)", false, "Split payment (1/3 shares)", "분할 결제 (1/3인분)"},
      {"dutch_pay", "분할 결제 (인분)", false, "분할 결제 (인분)", "분할 결제 (인분)"},
      {"dutch_pay", "Something else", true, "Something else", "Something else"},
  };
  for (const TCase& c : cases) {
    auto line = Line(c.MenuId, c.Name, 1000);
    line->IsTakeaway = c.Takeaway;
    {
      // The inner block ends the English scope before the Korean one starts, so the two never
      // nest.
      TThreadAppLangScope english(TAppLang::English);
      EXPECT_EQ(T::LineLabel(*line), c.English) << c.Name;
    }
    TThreadAppLangScope korean(TAppLang::Korean);
    EXPECT_EQ(T::LineLabel(*line), c.Korean) << c.Name;
  }
}

TEST_F(ReceiptTemplatesTest, PriorPaymentLabelsNameTheKindAndTheMethod) {
  const std::string id = SaveActiveCustomMethod("Voucher");
  struct TCase {
    const char* Kind;
    // A string rather than a character pointer, because the code of the custom method is put
    // together at run time from the id saved above and the row has to hold it.
    std::string Method;
    const char* English;
    const char* Korean;
  };
  // An empty kind counts as a prepayment, and the three other kinds share the "Paid earlier"
  // wording. A custom method's code is resolved to its saved name, which stays the same in both
  // languages, and an empty method is labelled as unspecified.
  const TCase cases[] = {
      {"pre_payment", "cash", "Prepaid - Cash", "선결제 · 현금"},
      {"", "card", "Prepaid - Card", "선결제 · 카드"},
      {"item_split", "points", "Paid earlier - Points", "기결제 · 포인트"},
      {"balance_pay", CustomPaymentMethodCode(id), "Paid earlier - Voucher", "기결제 · Voucher"},
      {"full", "", "Paid earlier - Unspecified", "기결제 · 미지정"},
  };
  for (const TCase& c : cases) {
    TTablePriorPaymentEntry e;
    e.SettlementKind = c.Kind;
    e.PaymentMethod = c.Method;
    {
      TThreadAppLangScope english(TAppLang::English);
      EXPECT_EQ(T::PriorPaymentLabel(e), c.English);
    }
    TThreadAppLangScope korean(TAppLang::Korean);
    EXPECT_EQ(T::PriorPaymentLabel(e), c.Korean);
  }
}

TEST_F(ReceiptTemplatesTest, TheStoreHeaderFollowsTheLayoutPresetAndSkipsPlaceholders) {
  struct TCase {
    TReceiptLayoutPreset Preset;
    const char* Name;
    const char* Phone;
    const char* Address;
    const char* Header;
  };
  // A bracketed "not set" text in any of the languages tried here, whatever its letter case,
  // counts as no value: its line disappears together with its label. The simple preset puts the
  // address before the phone and leaves out the business number; the minimal one prints the name
  // alone, so without a name its header is empty.
  const TCase cases[] = {
      {TReceiptLayoutPreset::StandardKr, "Cafe Varnel", "02-123-4567", "1 Teheran-ro",
       "Cafe Varnel;123-45-67890                     Owner Kim;Phone 02-123-4567;1 Teheran-ro;"},
      {TReceiptLayoutPreset::StandardKr, "Cafe Varnel", "[Not Set]", "[미설정]",
       "Cafe Varnel;123-45-67890                     Owner Kim;"},
      {TReceiptLayoutPreset::StandardKr, "Cafe Varnel", "[NOT SET]", "[Sin dato]",
       "Cafe Varnel;123-45-67890                     Owner Kim;"},
      {TReceiptLayoutPreset::GlobalSimple, "Cafe Varnel", "02-123-4567", "1 Teheran-ro",
       "Cafe Varnel;1 Teheran-ro;02-123-4567;"},
      {TReceiptLayoutPreset::Minimal, "Cafe Varnel", "02-123-4567", "1 Teheran-ro", "Cafe Varnel;"},
      {TReceiptLayoutPreset::Minimal, "", "02-123-4567", "1 Teheran-ro", ""},
      {TReceiptLayoutPreset::Minimal, "[Não definido]", "02-123-4567", "1 Teheran-ro", ""},
  };
  for (const TCase& c : cases) {
    TOrderPrintSettingsService::SetReceiptLayoutPreset(c.Preset);
    SetStore(c.Name, c.Phone, c.Address);
    EXPECT_EQ(Header(Build(Order(4500), OneLine(4500))), c.Header) << static_cast<int>(c.Preset) << " " << c.Phone;
  }
}

TEST_F(ReceiptTemplatesTest, LinesOptionsDiscountsAndTheTaxBlock) {
  TCartLineList lines = OneLine(1500, 3);
  TCartLineOption shot;
  shot.OptionItemName = "Extra shot";
  shot.PriceDelta = 500;
  // The option's amount is its price times its own quantity, 500 x 2 = 1,000, and is not
  // multiplied again by the three coffees. With 1500 x 3 = 4,500 for the coffee this makes the
  // order's 5500.
  shot.Quantity = 2;
  lines[0]->Options.push_back(shot);
  TCartLineOption free;
  free.OptionItemName = "No ice";
  free.Quantity = 1;
  lines[0]->Options.push_back(free);
  TOrderDraft order = Order(5500);
  order.Totals.Subtotal = 5500;
  order.Totals.Discount = 0;
  order.PaymentMethod = "card";
  const std::string preview = Build(order, lines);
  EXPECT_TRUE(Has(preview, "Coffee                     3         4,500")) << preview;
  EXPECT_TRUE(Has(preview, "+ Extra shot                       1,000")) << preview;
  EXPECT_TRUE(Has(preview, "+ No ice                               0")) << preview;
  EXPECT_TRUE(Has(preview, "Payment Method                        Card")) << "no payment rows: the order's method";
  EXPECT_TRUE(Has(preview, "VAT (10%)                              500")) << "no tax lines: the store's VAT rate";

  // Only line discounts: their total; only an order discount: "Discount".
  lines[0]->ManualDiscount.Kind = dkAmount;
  lines[0]->ManualDiscount.Value = 300;
  order.Totals.Discount = 300;
  EXPECT_TRUE(Has(Build(order, lines), "Item discount total                   -300"));
  // The discount kind stays set and only the value goes to zero, so a line discount of zero must
  // not count as one when the label is chosen.
  lines[0]->ManualDiscount.Value = 0;
  order.Totals.Discount = 700;
  EXPECT_TRUE(Has(Build(order, lines), "Discount                              -700"));

  // Tax lines by name and rate; the Korean VAT code by the VAT pair.
  TOrderTaxLine vat;
  vat.TaxCode = "kr_vat";
  vat.TaxName = "Stored name";
  // Rates are in hundredths of a percent: 1000 prints as 10% and 250 as 2.5%.
  vat.RateBp = 1000;
  vat.TaxAmount = 400;
  TOrderTaxLine city;
  city.TaxCode = "CITY";
  city.TaxName = "City tax";
  city.RateBp = 250;
  city.TaxAmount = 100;
  // The two amounts, 400 and 100, add up to the 500 that Order put into the tax total.
  order.TaxLines = {vat, city};
  order.Totals.ServiceAmount = 200;
  // A positive adjustment is an amount taken off, so 50 prints as -50.
  order.Totals.RoundingAdjustment = 50;
  const std::string taxed = Build(order, lines);
  EXPECT_TRUE(Has(taxed, "VAT(10%)                               400")) << taxed;
  EXPECT_TRUE(Has(taxed, "City tax(2.5%)                         100")) << taxed;
  EXPECT_TRUE(Has(taxed, "Service charge                         200")) << taxed;
  EXPECT_TRUE(Has(taxed, "Rounding                               -50")) << taxed;
  // For the Korean VAT code the label comes from the receipt language and the stored name is
  // ignored; the lower-case code is recognised too.
  EXPECT_EQ(taxed.find("Stored name"), std::string::npos);
  {
    TOrderPrintSettingsService::SetReceiptLanguageCode("ko");
    EXPECT_TRUE(Has(Build(order, lines), "부가세(10%)                            400"));
    // Back to English, because the check for untaxed prices further down expects English text.
    TOrderPrintSettingsService::SetReceiptLanguageCode("en");
  }

  // Without tax the prices are marked as including it, at the right edge.
  order.Totals.Tax = 0;
  order.TaxLines.clear();
  const std::string untaxed = Build(order, lines);
  // Searches the raw preview instead of using Has, which would trim away the leading blanks that
  // prove the right alignment.
  EXPECT_NE(untaxed.find("\r\n                            * VAT Included\r\n"), std::string::npos) << untaxed;
}

TEST_F(ReceiptTemplatesTest, HeaderAndFooterTextsAndTheEmployee) {
  TReceiptContentSettings settings;
  settings.ReceiptHeaderText = "Welcome!";
  settings.ReceiptFooterText = "See you soon";
  // Puts the item name on a line of its own, which is why "Coffee" alone and the quantity with its
  // amount are expected as separate lines.
  settings.AlwaysTwoLineItems = true;
  TOrderPrintSettingsService::SetReceiptContentSettings(settings);
  TStoreContextService::SetEmployeeFeatureEnabled(true);
  TOrderDraft order = Order(4500);
  order.EmployeeName = "Park";
  // The blanks around the table name must go before the label is joined to it; otherwise "Table"
  // and the number would stand two blanks apart and Has would not match.
  order.TableName = " 7 ";
  order.GuestCount = 3;
  const std::string preview = Build(order, OneLine(4500));
  for (const char* line : {"Welcome!", "See you soon", "Staff Park", "Table 7", "Guests 3", "Coffee"})
    EXPECT_TRUE(Has(preview, line)) << line << "\n" << preview;
  EXPECT_TRUE(Has(preview, "1         4,500")) << "the name on its own line";
}

TEST_F(ReceiptTemplatesTest, AMexicanStoreWithFacturaPrintsItsBlockInsteadOfTheOrderBarcode) {
  SetStoreCurrency("MXN");
  TOrderPrintSettingsService::SetAutofacturaEnabled(true);
  TOrderPrintSettingsService::SetAutofacturaPortalUrl("https://factura.example.com/portal");
  TOrderDraft order = Order(12350, "MXN");
  order.FacturaTicketNo = "2506020001ABCDEF";
  TPrintBytes bytes;
  const std::string preview = Build(order, OneLine(12350), {}, true, &bytes);
  // The portal address is printed without its scheme, to be typed by hand, while the QR code below
  // keeps the full address.
  for (const char* line : {"FACTURACION", "[BARCODE:2506020001ABCDEF]", "No. de Ticket:", "2506020001ABCDEF",
                           "SI USTED REQUIERE FACTURA INGRESAR", "factura.example.com/portal",
                           "O ESCANEE EL CODIGO QR", "CUENTA CON 30 DIAS NATURALES", "PARA EMITIR SU FACTURA"})
    EXPECT_TRUE(Has(preview, line)) << line << "\n" << preview;
  EXPECT_EQ(preview.find("[BARCODE:0001]"), std::string::npos) << "no order barcode";
  const std::vector<std::string> qr = QrPayloads(bytes);
  ASSERT_EQ(qr.size(), 1u);
  EXPECT_EQ(qr[0], "https://factura.example.com/portal?ticket=2506020001ABCDEF&total=123.50");
  // The bytes hold only the data sent to the printer, not a picture. The symbol is therefore drawn
  // here from that data and read by an outside program.
  EXPECT_EQ(ZbarReadQr(qr[0]), qr[0]);

  // A portal with a query already; no ticket number: the display number.
  TOrderPrintSettingsService::SetAutofacturaPortalUrl("http://f.example.com/?store=9");
  order.FacturaTicketNo = "";
  Build(order, OneLine(12350), {}, true, &bytes);
  EXPECT_EQ(QrPayloads(bytes), std::vector<std::string>{"http://f.example.com/?store=9&ticket=0001&total=123.50"});
  // No ticket at all: neither the block nor the order barcode.
  order.DisplayOrderNo = "";
  // The factura number was emptied above, so now all three numbers are blank and nothing is left
  // to print as a ticket.
  order.OrderNo = "";
  const std::string none = Build(order, OneLine(12350), {}, true, &bytes);
  EXPECT_EQ(none.find("FACTURACION"), std::string::npos);
  EXPECT_EQ(none.find("[BARCODE"), std::string::npos);
  // A refund gets the order barcode back instead.
  order.DisplayOrderNo = "0001";
  // Only the status and the display number differ from the step before; the factura settings stay
  // on, so it is the refund that suppresses the block.
  order.OrderStatus = "REFUNDED";
  const std::string refund = Build(order, OneLine(12350), {}, true);
  EXPECT_EQ(refund.find("FACTURACION"), std::string::npos);
  EXPECT_TRUE(Has(refund, "[BARCODE:0001]"));
}

TEST_F(ReceiptTemplatesTest, SuggestedTipsForMexicoAndBrazilButNeverOnARefund) {
  TOrderPrintSettingsService::SetMxSuggestedTipEnabled(true);
  // Tips are cut to the cent, not rounded: 15% of 1999 is 299.85 and prints as 2.99. The Brazilian
  // total adds the cut tip, 1999 + 199 = 2198, printed as 21.98.
  const std::string mx = Build(Order(1999, "MXN"), OneLine(1999));
  EXPECT_TRUE(Has(mx, "Propina sugerida (opcional):")) << mx;
  EXPECT_TRUE(Has(mx, "10%                                   1.99")) << mx;
  EXPECT_TRUE(Has(mx, "15%                                   2.99")) << mx;
  EXPECT_TRUE(Has(mx, "20%                                   3.99")) << mx;
  const std::string br = Build(Order(1999, "BRL"), OneLine(1999));
  EXPECT_TRUE(Has(br, "Gorjeta 10% (opcional): 1.99")) << br;
  EXPECT_TRUE(Has(br, "Total com gorjeta: 21.98")) << br;

  TOrderDraft refund = Order(1999, "MXN");
  refund.OrderStatus = "refunded";
  EXPECT_EQ(Build(refund, OneLine(1999)).find("Propina"), std::string::npos);
  // The switch is still on here, so the currency alone keeps the tips away; the last check turns
  // this round, with the right currency and the switch off.
  EXPECT_EQ(Build(Order(1999, "USD"), OneLine(1999)).find("Propina"), std::string::npos);
  TOrderPrintSettingsService::SetMxSuggestedTipEnabled(false);
  EXPECT_EQ(Build(Order(1999, "MXN"), OneLine(1999)).find("Propina"), std::string::npos);
}

TEST_F(ReceiptTemplatesTest, ThePixBlockCarriesAPayloadThatZbarimgReadsBack) {
  TOrderPrintSettingsService::SetPixQrEnabled(true);
  // Outer blanks and capitals are there on purpose: the printed key must come out trimmed and in
  // lower case.
  TOrderPrintSettingsService::SetPixKey(" Loja@Example.com ");
  TOrderPrintSettingsService::SetPixMerchantCity("Sao Paulo");
  const TOrderDraft order = Order(2500, "BRL");
  auto builder = T::CreateReceiptBuilder();
  // Writes the block into a fresh builder, so the bytes hold nothing else and exactly one QR code
  // can be expected.
  T::WritePixBlock(*builder, order, 2500);
  const TPrintBytes bytes = builder->GetBytes();
  const std::string preview = builder->GetPreviewText();
  int keyType = 0;
  std::string key;
  NormalizePixKey("Loja@Example.com", keyType, key);
  std::string expected;
  // The expected payload takes the store's name as merchant, as no merchant name is set, and the
  // display order number as reference.
  ASSERT_TRUE(BuildPixPayload(key, "Cafe Varnel", "Sao Paulo", 2500, "0001", expected));
  const std::vector<std::string> qr = QrPayloads(bytes);
  ASSERT_EQ(qr.size(), 1u);
  EXPECT_EQ(qr[0], expected);
  EXPECT_EQ(ZbarReadQr(qr[0]), expected);
  EXPECT_NE(expected.find("Cafe Varnel"), std::string::npos) << "the store's name stands for an empty merchant";
  const std::string printed = PrintedText(bytes);
  // Each text is matched up to its line end only, since PrintedText keeps leading blanks. The last
  // two entries are one sentence wrapped at the paper's width.
  for (const char* line : {"Pague com Pix", "Valor: R$ 25.00", "Chave Pix (E-mail):", "loja@example.com",
                           "Confira o nome do recebedor no app do", "banco."})
    EXPECT_NE(printed.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << printed;

  // Nothing without the switch, outside Brazil, for nothing to pay or with a bad key.
  struct TCase {
    const char* Currency;
    int64_t Amount;
    const char* Key;
    bool Enabled;
  };
  // Each row breaks a single condition and keeps the others valid, so an empty preview can be put
  // down to that one. In the zero row the order still totals 2500: the amount passed in decides.
  for (const TCase c : {TCase{"BRL", 2500, "loja@example.com", false}, TCase{"USD", 2500, "loja@example.com", true},
                        TCase{"BRL", 0, "loja@example.com", true}, TCase{"BRL", 2500, "not a key", true}}) {
    TOrderPrintSettingsService::SetPixQrEnabled(c.Enabled);
    TOrderPrintSettingsService::SetPixKey(c.Key);
    auto b = T::CreateReceiptBuilder();
    T::WritePixBlock(*b, Order(2500, c.Currency), c.Amount);
    EXPECT_EQ(b->GetPreviewText(), "") << c.Currency << " " << c.Amount << " " << c.Key;
  }
}

TEST_F(ReceiptTemplatesTest, BuildingRestoresTheThreadLanguageAlsoWhenItFails) {
  TOrderPrintSettingsService::SetReceiptLanguageCode("ko");
  EXPECT_TRUE(Has(Build(Order(4500), OneLine(4500)), "영  수  증"));
  EXPECT_EQ(GetEffectiveAppLang(), TAppLang::English);
  // Renaming the table makes the build throw, which tests the way out through an exception.
  Exec("ALTER TABLE printer_profiles RENAME TO printer_profiles_gone");
  std::string preview;
  EXPECT_ANY_THROW(T::BuildReceiptNoPayments(Order(4500), OneLine(4500), {}, false, preview, 0, {}));
  EXPECT_EQ(GetEffectiveAppLang(), TAppLang::English);
  // Runs even if a check above failed, because the EXPECT macros do not end the test, so the table
  // gets its name back.
  Exec("ALTER TABLE printer_profiles_gone RENAME TO printer_profiles");
}

}  // namespace
}  // namespace varnel::test
