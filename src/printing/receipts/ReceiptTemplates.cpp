/*
 * Lays out receipts as printer bytes with a matching text preview. BuildReceiptFromContent and
 * BuildReceiptNoPayments both lead to BuildReceipt, which sets the receipt language and runs
 * BuildReceiptBody; that writes header, items, adjustments, total, payments, balance, tip, barcode
 * and closing in printing order. The helpers share one builder and its current alignment, size and
 * bold state, so what one leaves set affects the next. Amounts stay in minor units until they are
 * formatted, and a refund is the same layout with the signs turned round.
 */
#include "printing/receipts/ReceiptTemplates.h"

#include <algorithm>
#include <string_view>

#include "core/AmountMath.h"
#include "core/AppClock.h"
#include "core/SafeFormat.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "data/CustomPaymentMethodRepository.h"
#include "data/StoreTaxSettingsRepository.h"
#include "data/TaxTypes.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "payments/ForeignTenderService.h"
#include "payments/PixPayloadBuilder.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrinterProfileRepository.h"

namespace varnel {

namespace {

constexpr int kCentre = 1;
constexpr int kLeft = 0;

bool IsKind(const std::string& kind, const char* expected) { return SameTextAscii(TrimText(kind), expected); }

// Store texts left at the settings' placeholder print as nothing.
std::string StoreText(const std::string& value) {
  const std::string t = TrimText(value);
  if (SameTextAscii(t, "[Not Set]")) return {};
  for (const char* placeholder : {"[미설정]", "[未設定]", "[未设置]", "[Chưa đặt]", "[Sin dato]", "[Não definido]"})
    if (t == placeholder) return {};
  return t;
}

// Decides which currency's extras (tip, Pix) apply. An order that carries no code of its own is
// taken to be in the store currency.
std::string OrderCurrencyCode(const TOrderDraft& order) {
  const std::string code = TrimText(order.CurrencyCode);
  return code.empty() ? GetStoreCurrencyCode() : code;
}

// The sign for amounts that lower the total, such as discounts and rounding. On a refund the item
// prices print as negative, so a deduction has to print as "+" for the column to still add up.
std::string Sign(bool refund) { return refund ? "+" : "-"; }

// Split-payment lines store their name in Korean, and these literals are the keys that turn it
// into the receipt's language. They must match the stored names exactly; a name that matches none
// prints as it is.
std::string DutchPayLabel(const std::string& name) {
  if (name == "선결제") return UiText("선결제", "Prepaid");
  if (name == "잔액 결제") return UiText("잔액 결제", "Balance payment");
  if (name == "결제완료") return UiText("결제완료", "Paid");
  if (name == "분할 결제 (금액)") return UiText("분할 결제 (금액)", "Split payment (amount)");
  if (name == "분할 결제 (잔액)") return UiText("분할 결제 (잔액)", "Split payment (balance)");
  static const std::string prefix = "분할 결제 (";
  static const std::string suffix = "인분)";
  // The prefix has 7 characters and the suffix 3, so 11 is the shortest name with something
  // between them. "분할 결제 (2인분)" has exactly 11 and yields the shares "2". The byte length check
  // keeps the subtractions below from wrapping around.
  if (Utf8CodePointCount(name) >= 11 && name.size() >= prefix.size() + suffix.size() &&
      name.compare(0, prefix.size(), prefix) == 0 &&
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    const std::string shares = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return UiTextFormat("분할 결제 (%s인분)", "Split payment (%s shares)", {shares});
  }
  return name;
}

// Ticket total as the factura portal reads it: two decimals for a currency
// with a minor unit of 2, else the whole number.
std::string FacturaTotalText(const TOrderDraft& order) {
  // The order's own minor unit counts only when the order also names a currency; without a code
  // the field is ignored and the store's unit is used.
  const int minorUnit = TrimText(order.CurrencyCode).empty() ? GetStoreCurrencyMinorUnit() : order.CurrencyMinorUnit;
  const int64_t total = order.Totals.Total;
  if (minorUnit != 2) return std::to_string(total);
  const int64_t cents = total < 0 ? -(total % 100) : total % 100;
  // The extra zero keeps two decimals for small cents: 125005 becomes "1250.05", not "1250.5".
  return std::to_string(total / 100) + "." + (cents < 10 ? "0" : "") + std::to_string(cents);
}

std::string WithoutScheme(const std::string& url) {
  for (const char* scheme : {"https://", "http://"}) {
    const size_t n = std::char_traits<char>::length(scheme);
    if (url.size() >= n && SameTextAscii(url.substr(0, n), scheme)) return url.substr(n);
  }
  return url;
}

// The texts are fixed Spanish and do not follow the receipt language. The block leaves the builder
// centred, so whatever is written after it must set its own alignment.
void WriteFacturaBlock(TAppEscPosBuilder& b, const TOrderDraft& order, const std::string& ticket) {
  const std::string portal = TOrderPrintSettingsService::GetAutofacturaPortalUrl();
  // A portal address that already has a query gets the ticket appended with "&"; otherwise "?"
  // starts one.
  const std::string link = portal + (portal.find('?') != std::string::npos ? "&" : "?") + "ticket=" + ticket +
                           "&total=" + FacturaTotalText(order);
  b.WriteSeparator(0);
  b.SetAlign(kCentre);
  b.WriteLine("FACTURACION");
  b.WriteBarcode(ticket);
  b.WriteLine("No. de Ticket:");
  b.SetBold(true);
  b.WriteLine(ticket);
  b.SetBold(false);
  b.FeedLines(1);
  b.WriteLine("SI USTED REQUIERE FACTURA INGRESAR");
  b.WriteLine(WithoutScheme(portal));
  b.WriteLine("O ESCANEE EL CODIGO QR");
  b.WriteQrCode(link, 5);
  b.FeedLines(1);
  b.WriteLine(FormatSafe("CUENTA CON %d DIAS NATURALES", {TOrderPrintSettingsService::GetAutofacturaWindowDays()}));
  b.WriteLine("PARA EMITIR SU FACTURA");
}

// Used and earned points print only when above zero, while the balance prints even when it is 0.
void WriteMemberPoints(TAppEscPosBuilder& b, const TLoyaltySettlementPreview& loyalty) {
  b.WriteSeparator(0);
  b.WriteLine(UiText("회원 포인트", "Member Points"));
  if (!TrimText(loyalty.CustomerName).empty()) b.WriteLeftRight(UiText("회원", "Member"), loyalty.CustomerName);
  if (loyalty.RedeemedPoints > 0)
    b.WriteLeftRight(UiText("포인트 사용", "Points Used"), "-" + FormatPoints(loyalty.RedeemedPoints, false) + "P");
  if (loyalty.EarnedPoints > 0)
    b.WriteLeftRight(UiText("포인트 적립", "Points Earned"), "+" + FormatPoints(loyalty.EarnedPoints, false) + "P");
  b.WriteLeftRight(UiText("잔여 포인트", "Points Balance"), FormatPoints(loyalty.BalanceAfter, false) + "P");
}

void WritePayments(TAppEscPosBuilder& b, const TOrderDraft& order, const std::vector<TOrderPaymentEntry>& payments,
                   bool refund) {
  // Without payment rows, the order's own method is named with no amount beside it, and with no
  // method either nothing prints.
  if (payments.empty()) {
    if (!TrimText(order.PaymentMethod).empty())
      b.WriteLeftRight(UiText("결제수단", "Payment Method"), PaymentMethodLabel(order.PaymentMethod));
    return;
  }
  b.WriteLine(UiText("결제내역", "Payment Details"));
  for (const TOrderPaymentEntry& p : payments) {
    b.WriteLeftRight(PaymentMethodLabel(p.PaymentMethod),
                     TReceiptTemplates::FormatSignedAmount(order, refund, p.Amount));
    const std::string currency = TrimText(p.TenderCurrency);
    // The foreign amount and its rate explain how a sale was tendered; a refund shows just the
    // amount in the order's currency.
    if (refund || currency.empty()) continue;
    b.WriteLine(FormatSafe("  %s %s x %s",
                           {currency, FormatMinorUnits(p.TenderMinorUnit, p.TenderMinorUnit, p.TenderAmount),
                            TForeignTenderService::FormatRate(p.TenderRateNum, p.TenderRateDen)}));
  }
}

TPrintBytes BuildReceiptBody(const TOrderDraft& order, const TCartLineList& lines,
                             const std::vector<TOrderPaymentEntry>& payments, bool printBarcode,
                             std::string& previewText, int64_t remainingBalance,
                             const std::vector<TTablePriorPaymentEntry>& priorPayments,
                             const TLoyaltySettlementPreview& loyalty, bool showsWholeTable, int64_t amountPaid) {
  using T = TReceiptTemplates;
  const bool refund = SameTextAscii(TrimText(order.OrderStatus), "REFUNDED");
  // Never true together with refund, so the branches below can test the two in any order without a
  // refund being shown as a table's closing payment.
  const bool wholeTable = showsWholeTable && !refund;
  TReceiptContentSettings settings;
  TOrderPrintSettingsService::GetReceiptContentSettings(settings);
  auto builder = T::CreateReceiptBuilder();
  TAppEscPosBuilder& b = *builder;
  b.Initialize();

  T::WriteStoreHeader(b);
  if (!TrimText(settings.ReceiptHeaderText).empty()) b.WriteLine(settings.ReceiptHeaderText);
  b.WriteSeparator(0);
  b.SetAlign(kCentre);
  b.WriteLine(refund ? UiText("- 환불 영수증 -", "- Refund Receipt -") : UiText("영  수  증", "R E C E I P T"));
  b.SetAlign(kLeft);
  T::WriteTableInfo(b, order);
  b.WriteLeftRight(FormatDateTime("yyyy-mm-dd hh:nn", order.PlacedAt), "#" + T::DisplayOrderNo(order));
  b.WriteSeparator(0);

  // WriteItemLines adds to both counters. WriteAdjustments needs the finished discount sum to tell
  // item discounts from order discounts, so the items have to be written first.
  int64_t itemDiscountTotal = 0;
  int64_t itemCount = 0;
  T::WriteItemLines(b, order, lines, refund, settings.AlwaysTwoLineItems, itemDiscountTotal, itemCount);
  // Explains why the lines add up to more than the subtotal. Lines worth 30000 with a subtotal of
  // 20000 print "-" and 10000 on a sale and "+" and 10000 on a refund. A negative difference flips
  // the sign, and the amount itself is always formatted without one.
  if (const int64_t earlier = T::PaidEarlier(order, lines); earlier != 0)
    b.WriteLeftRight(T::PaidEarlierLabel(), ((earlier > 0) != refund ? "-" : "+") +
                                                T::FormatOrderAmount(order, earlier > 0 ? earlier : -earlier));
  b.WriteSeparator(0);
  b.WriteLeftRight(UiText("소계  ", "Subtotal  ") + std::to_string(itemCount) + UiText("개", " item(s)"),
                   T::FormatSignedAmount(order, refund, order.Totals.Subtotal));

  const TCartTotals& totals = order.Totals;
  T::WriteAdjustments(b, order, itemDiscountTotal, refund);
  // Walks from the table's total down to this payment: a total of 50000 less 30000 paid earlier
  // leaves the 20000 printed as "This payment" below. Content from BuildForOrder has this flag
  // only when those sums match.
  if (wholeTable) {
    b.WriteLeftRight(UiText("합계", "Total"), T::FormatOrderAmount(order, totals.Total));
    for (const TTablePriorPaymentEntry& p : priorPayments)
      b.WriteLeftRight(T::PriorPaymentLabel(p), "-" + T::FormatOrderAmount(order, p.Amount));
  }

  b.FeedLines(1);
  b.SetTextSize(false, true);
  b.SetBold(true);
  if (refund)
    b.WriteLeftRight(UiText("총 환불액", "Total Refund"), T::FormatSignedAmount(order, true, totals.Total));
  else if (wholeTable)
    b.WriteLeftRight(UiText("이번 결제액", "This payment"), T::FormatOrderAmount(order, amountPaid));
  else
    b.WriteLeftRight(UiText("총 결제액", "Total Paid"), T::FormatOrderAmount(order, totals.Total));
  b.SetTextSize(false, false);
  b.SetBold(false);
  b.FeedLines(1);

  WritePayments(b, order, payments, refund);
  if (loyalty.HasLoyalty) WriteMemberPoints(b, loyalty);

  // Requires a parent table order and at least 1 minor unit left, so neither a settled table nor
  // an unreadable balance prints a remaining line.
  const bool showRemaining = !TrimText(order.ParentTableOrderId).empty() && remainingBalance >= 1 &&
                             !IsKind(order.SettlementKind, "full");
  // A whole-table receipt has already listed the earlier payments under its total; listing them
  // here again would show them twice.
  const bool showPrior = !wholeTable && !refund && !priorPayments.empty();
  if (showRemaining || showPrior) {
    b.WriteSeparator(0);
    if (showPrior)
      for (const TTablePriorPaymentEntry& p : priorPayments)
        b.WriteLeftRight(T::PriorPaymentLabel(p), T::FormatOrderAmount(order, p.Amount));
    if (showRemaining) {
      b.SetAlign(kCentre);
      b.WriteLine(T::RemainingBalanceLabel(order.SettlementKind) + T::FormatOrderAmountWithSuffix(order, remainingBalance));
      b.SetAlign(kLeft);
    }
  }

  // The tip is worked out from what is being paid now, not from the whole table's total when
  // earlier payments covered part of it.
  T::WriteSuggestedTip(b, order, refund, wholeTable ? amountPaid : totals.Total);

  const std::string displayNo = T::DisplayOrderNo(order);
  // Tests the store's currency, not the order's. Refunds and whole-table receipts get no invoice
  // block and take the ordinary barcode branch instead.
  const bool factura = TOrderPrintSettingsService::GetAutofacturaEnabled() &&
                       SameTextAscii(GetStoreCurrencyCode(), "MXN") && !refund && !wholeTable;
  if (factura) {
    std::string ticket = TrimText(order.FacturaTicketNo);
    if (ticket.empty()) ticket = displayNo;
    // Without a ticket the customer has nothing to invoice, and no order barcode either.
    if (!ticket.empty()) WriteFacturaBlock(b, order, ticket);
  } else if (printBarcode && !displayNo.empty()) {
    b.FeedLines(1);
    b.SetAlign(kCentre);
    b.WriteBarcode(displayNo);
    b.WriteLine(displayNo);
  }

  // WriteClosing feeds and cuts the paper, so anything that belongs on this receipt must be
  // written before it.
  T::WriteClosing(b, UiText("이용해 주셔서 감사합니다", "Thank you for your visit"), settings.ReceiptFooterText);
  return T::FinishDocument(b, previewText);
}

}  // namespace

// The line width comes from the print settings, while the printer profile supplies just the text
// encoding.
std::unique_ptr<TAppEscPosBuilder> TReceiptTemplates::CreateReceiptBuilder() {
  TPrinterProfile printer;
  TPrinterProfileRepository::GetReceiptPrinter(printer);
  return std::make_unique<TAppEscPosBuilder>(TOrderPrintSettingsService::GetReceiptColumns(), printer.TextEncoding);
}

// Leaves the builder centred after the title; callers that go on with left-aligned rows must
// switch back themselves.
void TReceiptTemplates::WriteDocumentHead(TAppEscPosBuilder& b, const std::string& title) {
  WriteStoreHeader(b);
  b.WriteSeparator(0);
  b.SetAlign(kCentre);
  WriteLargeLine(b, title);
}

// Puts size and bold back to normal rather than to what they were before, so a bold section has to
// turn bold on again after this line. Alignment is left alone.
void TReceiptTemplates::WriteLargeLine(TAppEscPosBuilder& b, const std::string& text) {
  b.SetTextSize(true, true);
  b.SetBold(true);
  b.WriteLine(text);
  b.SetTextSize(false, false);
  b.SetBold(false);
}

// Bytes and preview are taken from the same builder, which keeps the preview in step with what is
// printed. Call it after the last write, since later writes would reach neither result.
TPrintBytes TReceiptTemplates::FinishDocument(TAppEscPosBuilder& b, std::string& previewText) {
  TPrintBytes bytes = b.GetBytes();
  previewText = b.GetPreviewText();
  return bytes;
}

// A display number made up of blanks counts as missing, and the order number then stands in for
// it.
std::string TReceiptTemplates::DisplayOrderNo(const TOrderDraft& order) {
  const std::string no = TrimText(order.DisplayOrderNo);
  return no.empty() ? order.OrderNo : no;
}

// An order with a currency code is formatted with the minor unit and decimals stored on it, so its
// receipt does not depend on the store's present currency. Without a code those two fields are not
// used.
std::string TReceiptTemplates::FormatOrderAmount(const TOrderDraft& order, int64_t amount) {
  if (!TrimText(order.CurrencyCode).empty())
    return FormatMinorUnits(order.CurrencyMinorUnit, order.CurrencyDisplayDecimals, amount);
  return FormatMoney(amount);
}

std::string TReceiptTemplates::FormatOrderAmountWithSuffix(const TOrderDraft& order, int64_t amount) {
  return FormatOrderAmount(order, amount) + CurrencySuffixText(TrimText(order.CurrencyCode));
}

// Zero gets no minus, so a free item on a refund receipt does not print as "-0".
std::string TReceiptTemplates::FormatSignedAmount(const TOrderDraft& order, bool negative, int64_t amount) {
  return (negative && amount != 0 ? "-" : "") + FormatOrderAmount(order, amount);
}

std::string TReceiptTemplates::StoreName() {
  const std::string name = StoreText(TStoreContextService::GetStoreInfo().StoreName);
  // The name the store context gives a new database is no store's own.
  if (name != "Local Store") return name;
  // The back office's words, printed as one line of text.
  return StoreText(PrintableDisplayText(TServerSessionService::GetServerStoreName()));
}

// The name prints under every preset. StandardKr adds business number and owner, then phone and
// address; GlobalSimple adds address and then phone; other presets stop at the name. Empty or
// placeholder texts leave no blank line, and the builder ends left-aligned for the rows that
// follow.
void TReceiptTemplates::WriteStoreHeader(TAppEscPosBuilder& b) {
  const TStoreInfo info = TStoreContextService::GetStoreInfo();
  const std::string name = StoreName();
  const std::string bizNo = StoreText(info.BizNo);
  const std::string owner = StoreText(info.OwnerName);
  const std::string phone = StoreText(info.Phone);
  const std::string address = StoreText(info.AddressLine1);
  const TReceiptLayoutPreset preset = TOrderPrintSettingsService::GetReceiptLayoutPreset();
  b.SetAlign(kCentre);
  if (!name.empty()) {
    b.SetBold(true);
    b.SetTextSize(false, true);
    b.WriteLine(name);
    b.SetTextSize(false, false);
    b.SetBold(false);
  }
  if (preset == TReceiptLayoutPreset::StandardKr) {
    if (!bizNo.empty() || !owner.empty()) {
      b.SetAlign(kLeft);
      const std::string ownerText = owner.empty() ? std::string() : UiText("대표 ", "Owner ") + owner;
      // Number and owner share one row when both are set; a single one prints alone at the left
      // edge.
      if (!bizNo.empty() && !owner.empty())
        b.WriteLeftRight(bizNo, ownerText);
      else
        b.WriteLine(bizNo.empty() ? ownerText : bizNo);
    }
    b.SetAlign(kCentre);
    if (!phone.empty()) b.WriteLine(UiText("전화", "Phone") + " " + phone);
    if (!address.empty()) b.WriteLine(address);
  } else if (preset == TReceiptLayoutPreset::GlobalSimple) {
    if (!address.empty()) b.WriteLine(address);
    if (!phone.empty()) b.WriteLine(phone);
  }
  b.SetAlign(kLeft);
}

void TReceiptTemplates::WriteTableInfo(TAppEscPosBuilder& b, const TOrderDraft& order) {
  const std::string table = TrimText(order.TableName);
  // A table named "테이블 5" prints as its card shows it, not "테이블 테이블 5".
  if (!table.empty()) b.WriteLine(UiTextTableShownName(table, UiText("테이블", "Table")));
  if (order.GuestCount > 0) b.WriteLine(UiTextFormat("손님 %d명", "Guests %d", {order.GuestCount}));
  if (TStoreContextService::IsEmployeeFeatureEnabled() && !TrimText(order.EmployeeName).empty())
    b.WriteLine(UiText("사원", "Staff") + " " + TrimText(order.EmployeeName));
}

// Split payments are tested first, so a "dutch_pay" line never carries the takeout mark.
std::string TReceiptTemplates::LineLabel(const TCartLine& line) {
  if (SameTextAscii(line.MenuId, "dutch_pay")) return DutchPayLabel(line.MenuName);
  if (line.IsTakeaway) return line.MenuName + " [" + UiText("포장", "Takeout") + "]";
  return line.MenuName;
}

// Names the first three lines and counts the rest. Five lines might give "Coffee x2, Tea, Cake"
// with MoreItems at 2; a quantity of 1 is left out. MoreItems counts lines, not pieces.
TPrintJobSummary TReceiptTemplates::JobSummary(const TOrderDraft& order, const TCartLineList& lines) {
  constexpr int32_t kShownItems = 3;
  TPrintJobSummary summary;
  summary.TableName = TrimText(order.TableName);
  summary.OrderNo = TrimText(DisplayOrderNo(order));
  int32_t shown = 0;
  for (const auto& line : lines) {
    if (!line) continue;
    if (shown == kShownItems) {
      ++summary.MoreItems;
      continue;
    }
    std::string item = TrimText(LineLabel(*line));
    if (line->Quantity != 1) item += " x" + std::to_string(line->Quantity);
    summary.Items += (shown++ ? ", " : "") + item;
  }
  return summary;
}

std::string TReceiptTemplates::LineDiscountLabel() { return UiText("- 할인", "- Discount"); }

// A negative discount amount counts as none, so it can neither print a discount row nor reduce the
// item discount sum.
int64_t TReceiptTemplates::LineDiscount(const TCartLine& line) { return std::max<int64_t>(line.DiscountAmount(), 0); }

// What the lines are worth in full less what this order charges for them; 0 without a parent table
// order or without lines. The result can be negative, and the caller chooses the sign to print.
int64_t TReceiptTemplates::PaidEarlier(const TOrderDraft& order, const TCartLineList& lines) {
  if (TrimText(order.ParentTableOrderId).empty()) return 0;
  int64_t worth = 0;
  for (const auto& line : lines) {
    // One such line settles the answer for the whole order, even if other lines have already been
    // added up.
    if (!line) continue;
    // A part by amount or shares is one line of its own amount.
    if (SameTextAscii(TrimText(line->MenuId), "dutch_pay")) return 0;
    worth = CheckedAddAmount(worth, line->GrossAmount());
  }
  return lines.empty() ? 0 : CheckedSubAmount(worth, order.Totals.Subtotal);
}

std::string TReceiptTemplates::PaidEarlierLabel() { return UiText("이전 결제분", "Paid by earlier payments"); }

std::string TReceiptTemplates::PriorPaymentLabel(const TTablePriorPaymentEntry& entry) {
  const std::string kind = TrimText(entry.SettlementKind);
  // A settlement with no kind recorded is labelled as a prepayment; each kind other than
  // "pre_payment" reads as paid earlier.
  const std::string kindLabel = kind.empty() || IsKind(kind, "pre_payment") ? UiText("선결제", "Prepaid")
                                                                            : UiText("기결제", "Paid earlier");
  const std::string separator = GetEffectiveAppLang() == TAppLang::Korean ? " · " : " - ";
  return kindLabel + separator + PaymentMethodLabel(entry.PaymentMethod);
}

std::string TReceiptTemplates::RemainingBalanceLabel(const std::string& settlementKind) {
  if (IsKind(settlementKind, "pre_payment")) return UiText("선결제 · 잔여 ", "Prepaid · Remaining ");
  if (IsKind(settlementKind, "item_split"))
    return UiText("분할 결제 (품목) · 잔여 ", "Split payment (item) · Remaining ");
  if (IsKind(settlementKind, "equal_split"))
    return UiText("분할 결제 (N분의1) · 잔여 ", "Split payment (equal shares) · Remaining ");
  if (IsKind(settlementKind, "amount_split"))
    return UiText("분할 결제 (금액) · 잔여 ", "Split payment (amount) · Remaining ");
  // Other kinds, "balance_pay" among them, get no label, and the caller then prints the bare
  // amount.
  return {};
}

// The closing line is centred, but a footer text goes back to the left edge. The cut comes last,
// after the feed, so this ends the document.
void TReceiptTemplates::WriteClosing(TAppEscPosBuilder& b, const std::string& closingLine,
                                     const std::string& footerText) {
  b.FeedLines(2);
  b.SetAlign(kCentre);
  b.WriteLine(closingLine);
  if (!TrimText(footerText).empty()) {
    b.FeedLines(1);
    b.SetAlign(kLeft);
    b.WriteLine(footerText);
  }
  b.FeedLines(2);
  b.FeedAndCut();
}

// The main row is unit price times quantity without options or discount, which follow on rows of
// their own. Both counters are added to and never reset here, so the caller must start them at 0.
void TReceiptTemplates::WriteItemLines(TAppEscPosBuilder& b, const TOrderDraft& order, const TCartLineList& lines,
                                       bool refund, bool nameOnOwnLine, int64_t& itemDiscountTotal,
                                       int64_t& itemCount) {
  for (const auto& line : lines) {
    b.WriteItemRow(LineLabel(*line), std::to_string(line->Quantity),
                   FormatSignedAmount(order, refund, line->UnitPrice * line->Quantity), nameOnOwnLine);
    for (const TCartLineOption& option : line->Options)
      b.WriteLeftRight("  + " + option.OptionItemName,
                       FormatSignedAmount(order, refund, option.Quantity * option.PriceDelta));
    const int64_t discount = LineDiscount(*line);
    if (discount > 0) {
      itemDiscountTotal += discount;
      b.WriteLeftRight("  " + LineDiscountLabel(), Sign(refund) + FormatOrderAmount(order, discount));
    }
    itemCount += line->Quantity;
  }
}

void TReceiptTemplates::WriteAdjustments(TAppEscPosBuilder& b, const TOrderDraft& order, int64_t itemDiscountTotal,
                                         bool refund) {
  const TCartTotals& totals = order.Totals;
  if (totals.Discount > 0) {
    // The order's discount total includes the item discounts. With 3000 in total and 1000 on
    // items, the order discount is 2000 and both rows print. The floor of 0 covers item discounts
    // that exceed the total.
    const int64_t orderDiscount = std::max<int64_t>(totals.Discount - itemDiscountTotal, 0);
    if (itemDiscountTotal > 0 && orderDiscount > 0) {
      b.WriteLeftRight(UiText("품목 할인", "Item discount"), Sign(refund) + FormatOrderAmount(order, itemDiscountTotal));
      b.WriteLeftRight(UiText("주문 할인", "Order discount"), Sign(refund) + FormatOrderAmount(order, orderDiscount));
    } else if (itemDiscountTotal > 0) {
      // With no order discount left over, the recorded total is printed rather than the sum of the
      // lines, so the row agrees with the order's own totals.
      b.WriteLeftRight(UiText("품목 할인 합계", "Item discount total"),
                       Sign(refund) + FormatOrderAmount(order, totals.Discount));
    } else {
      b.WriteLeftRight(UiText("할인", "Discount"), Sign(refund) + FormatOrderAmount(order, totals.Discount));
    }
  }
  if (totals.ServiceAmount > 0)
    b.WriteLeftRight(UiText("서비스 차지", "Service charge"), FormatSignedAmount(order, refund, totals.ServiceAmount));
  WriteTaxLines(b, order, refund);
  // A positive adjustment is an amount taken off, hence the same sign as a discount.
  if (totals.RoundingAdjustment > 0)
    b.WriteLeftRight(UiText("절사", "Rounding"), Sign(refund) + FormatOrderAmount(order, totals.RoundingAdjustment));
}

// The tax settings are loaded on each call, so a reprint follows the store's present choice of
// rows. The amounts still come from the order.
void TReceiptTemplates::WriteTaxLines(TAppEscPosBuilder& b, const TOrderDraft& order, bool negative) {
  TStoreTaxSettings tax;
  TStoreTaxSettingsRepository().Load(TStoreContextService::GetStoreId(), tax);
  const TCartTotals& totals = order.Totals;
  if (tax.ReceiptShowSupply && totals.Net > 0)
    b.WriteLeftRight(UiText("공급가액", "Supply Amount"), FormatSignedAmount(order, negative, totals.Net));
  if (tax.ReceiptShowTaxDetail && totals.Tax > 0) {
    // An order without tax lines of its own gets a single row with the store's current VAT rate;
    // otherwise each line prints with the rate stored on it.
    if (order.TaxLines.empty()) {
      b.WriteLeftRight(UiTextFormat("부가세(%s%%)", "VAT (%s%%)", {FormatRateBpWhole(tax.VatRateBp)}),
                       FormatSignedAmount(order, negative, totals.Tax));
    } else {
      for (const TOrderTaxLine& line : order.TaxLines) {
        // The Korean VAT code is named in the receipt language; other taxes print under their
        // stored name.
        const std::string name =
            SameTextAscii(TrimText(line.TaxCode), "KR_VAT") ? UiText("부가세", "VAT") : line.TaxName;
        b.WriteLeftRight(FormatTaxNameWithRate(name, line.RateBp), FormatSignedAmount(order, negative, line.TaxAmount));
      }
    }
  }
  // Does not depend on the two display settings. The text is padded on the left to the receipt's
  // width, which puts it at the right edge.
  if (totals.Tax <= 0)
    b.WriteLine(TAppEscPosBuilder::PadLeft(UiText("* 부가세 포함가", "* VAT Included"),
                                           TOrderPrintSettingsService::GetReceiptColumns()));
}

void TReceiptTemplates::WriteSuggestedTip(TAppEscPosBuilder& b, const TOrderDraft& order, bool refund,
                                          int64_t amount) {
  if (refund || amount <= 0) return;
  const std::string currency = OrderCurrencyCode(order);
  const bool mxn = SameTextAscii(currency, "MXN");
  // One setting switches the tip on for both currencies; any other currency prints none.
  if ((!mxn && !SameTextAscii(currency, "BRL")) || !TOrderPrintSettingsService::GetMxSuggestedTipEnabled()) return;
  // Multiplies before dividing, so that small amounts keep their share, and drops the fraction:
  // 12345 gives 1234 at 10%, 1851 at 15% and 2469 at 20%.
  const int64_t tip10 = amount * 10 / 100;
  b.WriteSeparator(0);
  b.SetAlign(kCentre);
  if (mxn) {
    b.WriteLine("Propina sugerida (opcional):");
    b.SetAlign(kLeft);
    b.WriteLeftRight("10%", FormatOrderAmount(order, tip10));
    b.WriteLeftRight("15%", FormatOrderAmount(order, amount * 15 / 100));
    b.WriteLeftRight("20%", FormatOrderAmount(order, amount * 20 / 100));
  } else {
    b.WriteLine("Gorjeta 10% (opcional): " + FormatOrderAmount(order, tip10));
    b.WriteLine("Total com gorjeta: " + FormatOrderAmount(order, amount + tip10));
  }
  b.SetAlign(kLeft);
}

// Writes nothing for an amount of 0 or less, a currency other than BRL, or when the setting is
// off.
void TReceiptTemplates::WritePixBlock(TAppEscPosBuilder& b, const TOrderDraft& order, int64_t amount) {
  if (amount <= 0 || !SameTextAscii(OrderCurrencyCode(order), "BRL") || !TOrderPrintSettingsService::GetPixQrEnabled())
    return;
  int keyType = 0;
  std::string key;
  NormalizePixKey(TOrderPrintSettingsService::GetPixKey(), keyType, key);
  std::string merchant = TOrderPrintSettingsService::GetPixMerchantName();
  if (merchant.empty()) merchant = StoreName();
  std::string payload;
  // The payload is built before the first write, so a failure leaves no half-finished block on the
  // paper.
  if (!BuildPixPayload(key, merchant, TOrderPrintSettingsService::GetPixMerchantCity(), amount, DisplayOrderNo(order),
                       payload))
    return;
  std::string keyTypeName;
  PixKeyTypeName(keyType, keyTypeName);
  b.WriteSeparator(0);
  b.SetAlign(kCentre);
  b.SetBold(true);
  b.WriteLine("Pague com Pix");
  b.SetBold(false);
  b.WriteQrCode(payload, 5);
  b.WriteLine("Valor: R$ " + FormatOrderAmount(order, amount));
  b.WriteLine("Chave Pix (" + keyTypeName + "):");
  // Prints the normalized key, the same one the QR code was built from, so typing it in and
  // scanning lead to the same key.
  b.WriteLine(key);
  b.WriteLine("Confira o nome do recebedor no app do banco.");
  b.SetAlign(kLeft);
}

TPrintBytes TReceiptTemplates::BuildReceipt(const TOrderDraft& order, const TCartLineList& lines,
                                            const std::vector<TOrderPaymentEntry>& payments, bool printBarcode,
                                            std::string& previewText, int64_t remainingBalance,
                                            const std::vector<TTablePriorPaymentEntry>& priorPayments,
                                            const TLoyaltySettlementPreview& loyalty, bool showsWholeTable,
                                            int64_t amountPaid) {
  // The language holds for this thread until the function returns. The body is fully built by
  // then, so every label and the preview come out in the receipt's language, and the previous
  // scope resumes afterwards.
  TThreadAppLangScope language(TOrderPrintSettingsService::GetReceiptLanguage());
  return BuildReceiptBody(order, lines, payments, printBarcode, previewText, remainingBalance, priorPayments, loyalty,
                          showsWholeTable, amountPaid);
}

TPrintBytes TReceiptTemplates::BuildReceiptNoPayments(const TOrderDraft& order, const TCartLineList& lines,
                                                      const std::vector<TOrderPaymentEntry>& payments,
                                                      bool printBarcode, std::string& previewText,
                                                      int64_t remainingBalance,
                                                      const std::vector<TTablePriorPaymentEntry>& priorPayments) {
  // The payments passed in are still printed; what is left out is member points and the
  // whole-table view. The amount paid can be 0 because the body reads it only for a whole table.
  return BuildReceipt(order, lines, payments, printBarcode, previewText, remainingBalance, priorPayments,
                      TLoyaltySettlementPreview(), false, 0);
}

TPrintBytes TReceiptTemplates::BuildReceiptFromContent(const TReceiptContent& content, bool printBarcode,
                                                       std::string& previewText) {
  // The -1 of an unreadable balance becomes 0 here, so the receipt omits the remaining line
  // instead of showing a wrong amount.
  return BuildReceipt(content.Order, content.Lines, content.Payments, printBarcode, previewText,
                      content.BalanceAfter > 0 ? content.BalanceAfter : 0, content.PriorPayments, content.Loyalty,
                      content.ShowsWholeTable, content.AmountPaid);
}

}  // namespace varnel
