// The held-sale snapshot document: what it accepts, what it refuses and with
// which words, the writer's round trip and the tax-settings fingerprint.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "sales/SuspendedSaleSnapshotCodec.h"

namespace varnel {
namespace {

using json = nlohmann::json;

// The Same functions build on one another: a snapshot compares its lines, a line its options and
// both its discounts. They list the fields by hand, so a field added to one of these structs must
// be added here too, or the round-trip test will not notice when the codec drops it.
bool SameDiscount(const TLineDiscountState& a, const TLineDiscountState& b) {
  return a.Source == b.Source && a.Kind == b.Kind && a.Value == b.Value && a.MinQuantity == b.MinQuantity &&
         a.Reason == b.Reason;
}

bool SameOption(const TCartLineOption& a, const TCartLineOption& b) {
  return a.OptionGroupId == b.OptionGroupId && a.OptionItemId == b.OptionItemId &&
         a.OptionGroupName == b.OptionGroupName && a.OptionItemName == b.OptionItemName &&
         a.PriceDelta == b.PriceDelta && a.Quantity == b.Quantity;
}

// Options are compared by position, so a codec that reordered them would fail. TaxRateBp and
// HasTaxRateBp are compared separately, because a rate of 0 that was set differs from a rate that
// was not set.
bool SameLine(const TSuspendedSaleLine& a, const TSuspendedSaleLine& b) {
  // Equal sizes must be established first, since the loop indexes both vectors with the same i.
  if (a.Options.size() != b.Options.size()) return false;
  for (size_t i = 0; i < a.Options.size(); ++i)
    if (!SameOption(a.Options[i], b.Options[i])) return false;
  return a.LineId == b.LineId && a.MenuId == b.MenuId && a.MenuName == b.MenuName && a.UnitPrice == b.UnitPrice &&
         a.Quantity == b.Quantity && SameDiscount(a.AutoDiscount, b.AutoDiscount) &&
         SameDiscount(a.ManualDiscount, b.ManualDiscount) && a.TaxTreatment == b.TaxTreatment &&
         a.TaxDefinitionId == b.TaxDefinitionId && a.TaxDefinitionCode == b.TaxDefinitionCode &&
         a.TaxRateBp == b.TaxRateBp && a.HasTaxRateBp == b.HasTaxRateBp;
}

// Coupon fields are compared even when Present is false on both sides, so an absent coupon also
// has to read back with the default values in its other fields.
bool SameSnapshot(const TSuspendedSaleSnapshot& a, const TSuspendedSaleSnapshot& b) {
  if (a.Lines.size() != b.Lines.size()) return false;
  for (size_t i = 0; i < a.Lines.size(); ++i)
    if (!SameLine(a.Lines[i], b.Lines[i])) return false;
  const auto& ca = a.Coupon;
  const auto& cb = b.Coupon;
  return a.Version == b.Version && a.OrderDiscount.Kind == b.OrderDiscount.Kind &&
         a.OrderDiscount.Value == b.OrderDiscount.Value && a.OrderDiscount.Reason == b.OrderDiscount.Reason &&
         ca.Present == cb.Present && ca.CouponId == cb.CouponId && ca.Code == cb.Code && ca.Kind == cb.Kind &&
         ca.Amount == cb.Amount && ca.Percent == cb.Percent && ca.MaxDiscount == cb.MaxDiscount &&
         a.Customer.CustomerId == b.Customer.CustomerId && a.Customer.CustomerName == b.Customer.CustomerName &&
         a.Customer.CustomerPhone == b.Customer.CustomerPhone && a.HoldLabel == b.HoldLabel &&
         a.CurrencyCode == b.CurrencyCode && a.CurrencyMinorUnit == b.CurrencyMinorUnit &&
         a.CurrencyDisplayDecimals == b.CurrencyDisplayDecimals && a.SubtotalAmount == b.SubtotalAmount &&
         a.DiscountAmount == b.DiscountAmount && a.ServiceAmount == b.ServiceAmount && a.TaxAmount == b.TaxAmount &&
         a.TotalAmount == b.TotalAmount && a.TaxSettingsFingerprint == b.TaxSettingsFingerprint &&
         a.OrderType == b.OrderType && a.SalesChannel == b.SalesChannel;
}

// The common starting point of the tests below, which edit one detail of it. Their expectations
// lean on its shape: the first line has two options, a percent auto discount and an amount as
// manual discount, while the second has no options and default discounts. Changing that shape can
// make a case fail for a different rule than the one it names.
TSuspendedSaleSnapshot FullSnapshot() {
  TSuspendedSaleSnapshot s;
  TSuspendedSaleLine latte;
  latte.LineId = "line-1";
  latte.MenuId = "menu-latte";
  // Quotes, a line feed and Korean text have to survive JSON escaping. A line feed is allowed in a
  // menu name, although the hold label refuses it.
  latte.MenuName = "카페라떼 \"Hot\"\n";
  latte.UnitPrice = 4500;
  latte.Quantity = 2;
  latte.Options.push_back({"grp-size", "item-large", "사이즈", "Large", 500, 1});
  // A price delta may be negative, while an option quantity has to be at least 1.
  latte.Options.push_back({"grp-shot", "item-shot", "Shot", "Extra shot", -300, 3});
  // These braces fill the members by position, so reordering the struct would silently change what
  // the values mean. The source has to fit the slot: an auto discount marked as manual is refused,
  // and so is the reverse.
  latte.AutoDiscount = {dsAutoMenuRule, dkPercent, 10, 2, "2+ cups"};
  latte.ManualDiscount = {dsManual, dkAmount, 1000, 0, "regular"};
  latte.TaxDefinitionId = "tax-vat";
  latte.TaxDefinitionCode = "KR_VAT";
  latte.TaxRateBp = 1000;
  latte.HasTaxRateBp = true;
  TSuspendedSaleLine refund;
  refund.LineId = "line-2";
  refund.MenuId = "menu-cup";
  refund.MenuName = "Cup deposit back";
  // A unit price may be negative, here with a magnitude of 10^15, which is still accepted. The
  // quantity of 1000000 is the highest allowed; 1000001 is refused.
  refund.UnitPrice = -1000000000000000;
  refund.Quantity = 1000000;
  // This line sets a treatment but no rate, so HasTaxRateBp stays at its default and the round
  // trip covers the unset case as well.
  refund.TaxTreatment = TTaxTreatment::ttExempt;
  s.Lines = {latte, refund};
  // The largest amount the format takes; 1000000000000001 is refused as out of range.
  s.OrderDiscount = {dkAmount, 1000000000000000, "coupon:WELCOME"};
  s.Coupon = {true, "coupon-9", "WELCOME", dkPercent, 0, 15, 3000};
  s.Customer = {"cust-1", "김민수", "010-1234-5678"};
  s.HoldLabel = "창가 2번";
  s.CurrencyCode = "KRW";
  s.CurrencyMinorUnit = 0;
  s.CurrencyDisplayDecimals = 0;
  // The totals agree with each other: 9800 - 1980 = 7820, and the tax contained in 7820 at a rate
  // of 1000 is 7820 * 1000 / 11000 = 710.9, rounded to 711. They ignore the huge negative second
  // line, and the snapshot is accepted all the same, so the codec does not recompute totals from
  // the lines.
  s.SubtotalAmount = 9800;
  s.DiscountAmount = 1980;
  s.ServiceAmount = 0;
  s.TaxAmount = 711;
  s.TotalAmount = 7820;
  s.TaxSettingsFingerprint = "mode=tax_included;vat=1000;default=taxable";
  s.OrderType = "store";
  s.SalesChannel = "pos";
  return s;
}

// Produces a new document on each call, so edits of one case cannot reach the next. It goes
// through the writer, which means that a broken writer also breaks the reader's tests.
json ValidDoc() { return json::parse(EncodeSuspendedSaleSnapshot(FullSnapshot())); }

// Turns the outcome into text, so acceptance and refusal can be compared with one EXPECT_EQ. Only
// the codec's own exception is caught; an exception of another type, such as one from the JSON
// library, escapes and fails the test.
std::string Refusal(const std::string& payload) {
  try {
    DecodeSuspendedSaleSnapshot(payload);
  } catch (const ESuspendedSaleSnapshot& e) {
    return e.what();
  }
  return "<accepted>";
}

TEST(SuspendedSaleSnapshot, AWrittenSnapshotReadsBackIdentical) {
  TSuspendedSaleSnapshot s = FullSnapshot();
  std::string text = EncodeSuspendedSaleSnapshot(s);
  TSuspendedSaleSnapshot back = DecodeSuspendedSaleSnapshot(text);
  EXPECT_TRUE(SameSnapshot(s, back)) << text;
  // Writing what was read gives the same text again, so the writer's output depends on the content
  // alone.
  EXPECT_EQ(EncodeSuspendedSaleSnapshot(back), text);
  EXPECT_EQ(back.Lines[1].UnitPrice, -1000000000000000);
  EXPECT_EQ(back.Lines[0].Options[1].PriceDelta, -300);

  // Without a coupon the member is null and reads back as absent.
  s.Coupon = TSuspendedSaleCoupon();
  // A label of blanks is accepted and reads back as empty.
  s.HoldLabel = "  ";
  text = EncodeSuspendedSaleSnapshot(s);
  EXPECT_TRUE(json::parse(text)["coupon"].is_null());
  back = DecodeSuspendedSaleSnapshot(text);
  EXPECT_FALSE(back.Coupon.Present);
  EXPECT_EQ(back.HoldLabel, "");
  // Compares with back and not with s, because s still holds the label of two blanks while the
  // reader returned an empty one. After that first normalisation a further round trip changes
  // nothing.
  EXPECT_TRUE(SameSnapshot(DecodeSuspendedSaleSnapshot(EncodeSuspendedSaleSnapshot(back)), back));
}

TEST(SuspendedSaleSnapshot, DocumentsTheFormatAllowsAreRead) {
  // Each row makes an edit to a valid document and then looks at the field it touched. Amounts
  // travel as strings, and "-0007" is read as -7, so leading zeros are accepted. The last row puts
  // tax_rate_bp at 2147483647, the top of a 32-bit integer, so no lower ceiling applies to it.
  const struct {
    const char* what;
    std::function<void(json&)> edit;
    std::function<void(const TSuspendedSaleSnapshot&)> check;
  } cases[] = {
      {"negative unit price", [](json& d) { d["lines"][0]["unit_price"] = "-500"; },
       [](const TSuspendedSaleSnapshot& s) { EXPECT_EQ(s.Lines[0].UnitPrice, -500); }},
      {"minus zero and leading zeros", [](json& d) { d["lines"][0]["unit_price"] = "-0007"; },
       [](const TSuspendedSaleSnapshot& s) { EXPECT_EQ(s.Lines[0].UnitPrice, -7); }},
      {"null coupon", [](json& d) { d["coupon"] = nullptr; },
       [](const TSuspendedSaleSnapshot& s) { EXPECT_FALSE(s.Coupon.Present); }},
      {"line ids differing by a trailing blank",
       [](json& d) {
         // Line ids are compared exactly as written: "L1" and "L1 " are two different ids, and the
         // trailing blank is kept. An id made of blanks alone is still refused.
         d["lines"][0]["line_id"] = "L1";
         d["lines"][1]["line_id"] = "L1 ";
       },
       [](const TSuspendedSaleSnapshot& s) { EXPECT_EQ(s.Lines[1].LineId, "L1 "); }},
      {"30 Korean syllables",
       [](json& d) {
         // The label limit counts characters, not bytes: 30 syllables of 3 UTF-8 bytes each give
         // 90 bytes and still fit.
         std::string label;
         for (int i = 0; i < 30; ++i) label += "가";
         d["hold_label"] = label;
       },
       [](const TSuspendedSaleSnapshot& s) { EXPECT_EQ(s.HoldLabel.size(), 90u); }},
      {"label trimmed", [](json& d) { d["hold_label"] = "  Table 4 \t"; },
       [](const TSuspendedSaleSnapshot& s) { EXPECT_EQ(s.HoldLabel, "Table 4"); }},
      {"no label", [](json& d) { d.erase("hold_label"); },
       [](const TSuspendedSaleSnapshot& s) { EXPECT_EQ(s.HoldLabel, ""); }},
      {"plain order discount",
       [](json& d) {
         // The JSON library turns a braced list of pairs that start with a string into an object.
         // With kind none the value has to be "0"; any other amount would be refused as a value
         // without a kind.
         d["order_discount"] = {{"kind", "none"}, {"value", "0"}, {"reason", ""}};
       },
       [](const TSuspendedSaleSnapshot& s) { EXPECT_EQ(s.OrderDiscount.Kind, dkNone); }},
      {"unknown members",
       [](json& d) {
         // Members the reader does not know are skipped, both at the top level and inside a line,
         // so a writer may add some without raising the version.
         d["writer_notes"] = {{"by", "kiosk"}};
         d["lines"][0]["extra"] = {{"x", 1}};
       },
       [](const TSuspendedSaleSnapshot& s) { EXPECT_EQ(s.Lines.size(), 2u); }},
      {"largest integers", [](json& d) { d["lines"][0]["tax_rate_bp"] = 2147483647; },
       [](const TSuspendedSaleSnapshot& s) { EXPECT_EQ(s.Lines[0].TaxRateBp, 2147483647); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json d = ValidDoc();
    c.edit(d);
    try {
      c.check(DecodeSuspendedSaleSnapshot(d.dump()));
    } catch (const ESuspendedSaleSnapshot& e) {
      // Records the refusal with its wording and carries on with the remaining cases.
      ADD_FAILURE() << e.what();
    }
  }
}

// The messages are part of what is tested: they are compared as a whole, so rewording one in the
// codec breaks its row here. A path such as lines[0] counts from zero.
TEST(SuspendedSaleSnapshot, DocumentsOutsideTheFormatAreRefusedWithTheirRule) {
  // An integer member must be a JSON integer that fits in 32 bits: "1", 1.0 and 2147483648 get the
  // same refusal. Amounts are the reverse, strings that hold only digits after an optional minus,
  // so the number 4500, "+500", " 500" and "4500.0" all fail. The 19 digits of
  // "0000000000000000001" are out of range although their value is 1, so the length of the text
  // counts as well as the number.
  const struct {
    std::function<void(json&)> edit;
    const char* message;
  } cases[] = {
      {[](json& d) { d["version"] = 2; }, "unsupported version 2"},
      {[](json& d) { d["version"] = "1"; }, "version must be an integer"},
      {[](json& d) { d["version"] = 1.0; }, "version must be an integer"},
      {[](json& d) { d.erase("version"); }, "version must be an integer"},
      {[](json& d) { d["lines"] = json::object(); }, "lines must be an array"},
      {[](json& d) { d["lines"] = json::array(); }, "has no lines"},
      {[](json& d) {
         // The copies share one line id and one sort_order, yet the expected message is about the
         // count. The number of lines therefore has to be checked before the entries themselves.
         // The line is copied out first because the next statement discards the array it lives in.
         json line = d["lines"][0];
         d["lines"] = json::array();
         for (int i = 0; i < 501; ++i) d["lines"].push_back(line);
       },
       "has too many lines"},
      {[](json& d) { d["lines"][1] = "line"; }, "lines entry must be an object"},
      {[](json& d) { d["lines"][0]["sort_order"] = 1; }, "lines[0].sort_order is out of sequence"},
      {[](json& d) { d["lines"][1]["sort_order"] = 2147483648LL; }, "lines[1].sort_order must be an integer"},
      {[](json& d) { d["lines"][0].erase("line_id"); }, "lines[0].line_id must be a string"},
      {[](json& d) { d["lines"][0]["unit_price"] = 4500; }, "lines[0].unit_price must be a string"},
      {[](json& d) { d["lines"][0]["unit_price"] = ""; }, "lines[0].unit_price is empty"},
      {[](json& d) { d["lines"][0]["unit_price"] = "+500"; }, "lines[0].unit_price is not an integer"},
      {[](json& d) { d["lines"][0]["unit_price"] = " 500"; }, "lines[0].unit_price is not an integer"},
      {[](json& d) { d["lines"][0]["unit_price"] = "4500.0"; }, "lines[0].unit_price is not an integer"},
      {[](json& d) { d["lines"][0]["unit_price"] = "-"; }, "lines[0].unit_price is not an integer"},
      {[](json& d) { d["lines"][0]["unit_price"] = "1000000000000001"; }, "lines[0].unit_price is out of range"},
      {[](json& d) { d["lines"][0]["unit_price"] = "0000000000000000001"; }, "lines[0].unit_price is out of range"},
      {[](json& d) { d["lines"][0]["quantity"] = 0; }, "lines[0] quantity is out of range"},
      {[](json& d) { d["lines"][0]["quantity"] = 1000001; }, "lines[0] quantity is out of range"},
      {[](json& d) { d["lines"][0]["quantity"] = 1.5; }, "lines[0].quantity must be an integer"},
      {[](json& d) { d["lines"][0]["line_id"] = "  "; }, "lines[0] has no line id"},
      {[](json& d) { d["lines"][1]["line_id"] = "line-1"; }, "lines[1] repeats line id line-1"},
      {[](json& d) { d["lines"][1]["menu_id"] = "\t"; }, "lines[1] has no menu id"},
      {[](json& d) { d["lines"][0]["menu_name"] = std::string(1001, 'm'); }, "lines[0].menu_name is too long"},
      {[](json& d) { d["lines"][0]["options"] = nullptr; }, "lines[0].options must be an array"},
      {[](json& d) { d["lines"][0]["options"][0] = 7; }, "lines[0].options entry must be an object"},
      {[](json& d) {
         // The same construction one level down: 101 identical options repeat their sort_order,
         // but the count is what must be reported.
         json o = d["lines"][0]["options"][0];
         d["lines"][0]["options"] = json::array();
         for (int j = 0; j < 101; ++j) d["lines"][0]["options"].push_back(o);
       },
       "lines[0].options has too many entries"},
      {[](json& d) { d["lines"][0]["options"][1]["sort_order"] = 0; }, "lines[0].option sort_order is out of sequence"},
      {[](json& d) { d["lines"][0]["options"][1].erase("name"); }, "lines[0].option.name must be a string"},
      {[](json& d) { d["lines"][0]["options"][0]["price_delta"] = "x"; },
       "lines[0].option.price_delta is not an integer"},
      {[](json& d) { d["lines"][0]["options"][0]["quantity"] = 0; }, "lines[0] option quantity is out of range"},
      {[](json& d) { d["lines"][0]["options"][0]["group_id"] = std::string(1001, 'g'); },
       "lines[0].option.group_id is too long"},
      {[](json& d) { d["lines"][0]["auto_discount"] = "none"; }, "lines[0].auto_discount must be an object"},
      {[](json& d) { d["lines"][0]["auto_discount"]["source"] = "coupon"; },
       "lines[0].auto_discount. has unknown discount source \"coupon\""},
      {[](json& d) { d["lines"][0]["auto_discount"]["kind"] = "Percent"; },
       "lines[0].auto_discount. has unknown discount kind \"Percent\""},
      {[](json& d) { d["lines"][0]["auto_discount"]["source"] = "manual"; },
       "lines[0].auto_discount has the wrong source"},
      {[](json& d) { d["lines"][0]["manual_discount"]["source"] = "auto_menu_rule"; },
       "lines[0].manual_discount has the wrong source"},
      {[](json& d) { d["lines"][0]["manual_discount"]["value"] = "-1"; }, "lines[0].manual_discount is negative"},
      {[](json& d) { d["lines"][0]["auto_discount"]["value"] = "101"; },
       "lines[0].auto_discount percent is outside 0..100"},
      {[](json& d) { d["lines"][0]["auto_discount"]["min_quantity"] = -1; },
       "lines[0].auto_discount min quantity is negative"},
      {[](json& d) { d["lines"][0]["manual_discount"]["reason"] = std::string(1001, 'r'); },
       "lines[0].manual_discount.reason is too long"},
      {[](json& d) {
         // A discount without a kind may not carry a value. Without this rule an amount could sit
         // in the document and have no effect.
         d["lines"][1]["manual_discount"]["kind"] = "none";
         d["lines"][1]["manual_discount"]["value"] = "5";
       },
       "lines[1].manual_discount has a value without a kind"},
      {[](json& d) { d["lines"][0]["tax_treatment"] = "Taxable"; }, "lines[0]. has unknown tax treatment \"Taxable\""},
      {[](json& d) { d["lines"][0]["tax_rate_bp"] = -1; }, "lines[0] tax rate is negative"},
      {[](json& d) { d["lines"][0]["has_tax_rate_bp"] = 1; }, "lines[0].has_tax_rate_bp must be a boolean"},
      {[](json& d) { d["lines"][0]["tax_definition_code"] = std::string(1001, 'c'); },
       "lines[0].tax_definition_code is too long"},
      {[](json& d) { d["order_discount"]["kind"] = "fixed"; }, "order_discount has unknown discount kind \"fixed\""},
      {[](json& d) {
         // The order discount follows the same rule as the line discounts, with a message that has
         // no line path.
         d["order_discount"] = {{"kind", "none"}, {"value", "100"}, {"reason", ""}};
       },
       "order_discount has a value without a kind"},
      {[](json& d) { d["order_discount"]["value"] = "1000000000000001"; }, "order_discount.value is out of range"},
      {[](json& d) { d["order_discount"]["reason"] = std::string(1001, 'r'); }, "order_discount.reason is too long"},
      {[](json& d) { d.erase("coupon"); }, "coupon is missing"},
      {[](json& d) { d["coupon"] = "WELCOME"; }, "coupon must be an object or null"},
      {[](json& d) { d["coupon"]["kind"] = "free"; }, "coupon has unknown discount kind \"free\""},
      {[](json& d) { d["coupon"]["id"] = " "; }, "coupon has no id"},
      {[](json& d) { d["coupon"]["amount"] = "-5"; }, "coupon.amount is negative"},
      {[](json& d) { d["coupon"]["max"] = "1000000000000001"; }, "coupon.max is out of range"},
      {[](json& d) { d["coupon"]["percent"] = 101; }, "coupon percent is outside 0..100"},
      {[](json& d) { d["coupon"].erase("max"); }, "coupon.max must be a string"},
      {[](json& d) { d["customer"] = nullptr; }, "customer must be an object"},
      {[](json& d) { d["customer"]["phone"] = std::string(1001, '1'); }, "customer.phone is too long"},
      {[](json& d) { d["currency"]["code"] = " "; }, "currency code is empty"},
      {[](json& d) { d["currency"]["code"] = std::string(1001, 'K'); }, "currency_code is too long"},
      {[](json& d) { d["currency"]["minor_unit"] = 5; }, "currency minor unit is outside 0..4"},
      {[](json& d) { d["currency"]["display_decimals"] = -1; }, "currency display decimals is outside 0..4"},
      {[](json& d) { d["currency"].erase("minor_unit"); }, "currency.minor_unit must be an integer"},
      {[](json& d) { d["totals"]["tax"] = "-1"; }, "tax_amount is negative"},
      {[](json& d) { d["totals"]["total"] = "1000000000000001"; }, "totals.total is out of range"},
      {[](json& d) { d["totals"].erase("service"); }, "totals.service must be a string"},
      {[](json& d) { d["tax_settings_fingerprint"] = std::string(1001, 'f'); }, "tax_settings_fingerprint is too long"},
      {[](json& d) { d.erase("sales_channel"); }, "sales_channel must be a string"},
      {[](json& d) { d["hold_label"] = 5; }, "hold_label must be a string"},
      {[](json& d) { d["hold_label"] = "Table\n4"; }, "hold_label contains line breaks"},
      {[](json& d) {
         // One syllable above the limit: 31 characters, which are 93 bytes.
         std::string label;
         for (int i = 0; i < 31; ++i) label += "가";
         d["hold_label"] = label;
       },
       "hold_label is longer than 30 characters"},
  };
  for (const auto& c : cases) {
    json d = ValidDoc();
    c.edit(d);
    // The edited document is written back to text first, so the reader works on a payload string
    // just as it would with a stored one.
    EXPECT_EQ(Refusal(d.dump()), std::string("suspended sale snapshot: ") + c.message);
  }
  // Broken text is reported in the codec's own words: a cut-off object and an empty payload give
  // the same message.
  EXPECT_EQ(Refusal("{\"version\": 1,"), "suspended sale snapshot: payload is not valid JSON");
  EXPECT_EQ(Refusal(""), "suspended sale snapshot: payload is not valid JSON");
  // The byte C3 opens a two-byte UTF-8 sequence and 28 cannot continue it. Invalid UTF-8 in the
  // payload therefore counts as invalid JSON.
  EXPECT_EQ(Refusal("{\"menu_name\": \"\xC3\x28\"}"), "suspended sale snapshot: payload is not valid JSON");
  // This text is valid JSON, so it passes the parser and fails on the type of its root.
  EXPECT_EQ(Refusal("[1,2]"), "suspended sale snapshot: payload must be an object");
}

TEST(SuspendedSaleSnapshot, DeeplyNestedUnknownMembersAreReadWithoutExhaustingTheStack) {
  std::string doc = ValidDoc().dump();
  // Deep enough that a parser or destructor calling itself once per level would be likely to run
  // out of stack. The two runs of brackets take 400000 bytes, well below the size limit, so that
  // limit does not decide the outcome.
  const size_t depth = 200000;
  // substr(1) drops the opening brace of the valid document, so its members follow the nested one
  // inside a single object. The nested member is unknown to the reader and has to be skipped.
  std::string payload = "{\"writer_notes\":" + std::string(depth, '[') + std::string(depth, ']') + "," + doc.substr(1);
  EXPECT_EQ(Refusal(payload), "<accepted>");
  // Here the brackets are left open, so the parser has to give up at full depth and still report
  // an ordinary refusal.
  EXPECT_EQ(Refusal("{\"x\":" + std::string(depth, '[')), "suspended sale snapshot: payload is not valid JSON");
}

TEST(SuspendedSaleSnapshot, TheSizeLimitIsCheckedBeforeParsing) {
  std::string doc = ValidDoc().dump();
  // Trailing blanks are legal in JSON, so the padding changes the size and nothing else. The
  // subtraction is unsigned and relies on the document being smaller than the limit.
  std::string exact = doc + std::string(kSuspendedSaleSnapshotMaxBytes - doc.size(), ' ');
  // Pins the limit itself: 4 * 1024 * 1024 = 4194304 bytes. Changing the constant has to be a
  // deliberate step that also touches this line.
  ASSERT_EQ(exact.size(), 4194304u);
  EXPECT_EQ(Refusal(exact), "<accepted>");
  // The limit is inclusive, so one more blank tips an otherwise valid document over it.
  EXPECT_EQ(Refusal(exact + " "), "suspended sale snapshot: payload is too large");
  // Too large is said before anything is parsed.
  EXPECT_EQ(Refusal(std::string(kSuspendedSaleSnapshotMaxBytes + 1, '[')),
            "suspended sale snapshot: payload is too large");
}

TEST(SuspendedSaleSnapshot, TheWriterRefusesWhatTheReaderWouldRefuse) {
  // The edits are made on the struct, not on JSON, and the writer has to answer with the reader's
  // wording for the same rule. The bytes FF FE cannot occur in UTF-8; that refusal does not say
  // which field held them.
  const struct {
    std::function<void(TSuspendedSaleSnapshot&)> edit;
    const char* message;
  } cases[] = {
      {[](TSuspendedSaleSnapshot& s) { s.Lines.clear(); }, "has no lines"},
      {[](TSuspendedSaleSnapshot& s) { s.Version = 3; }, "unsupported version 3"},
      {[](TSuspendedSaleSnapshot& s) { s.Lines[0].Quantity = 0; }, "lines[0] quantity is out of range"},
      {[](TSuspendedSaleSnapshot& s) { s.HoldLabel = "a\r\nb"; }, "hold_label contains line breaks"},
      {[](TSuspendedSaleSnapshot& s) { s.Customer.CustomerName = "\xFF\xFE"; }, "a text is not valid UTF-8"},
      {[](TSuspendedSaleSnapshot& s) { s.Lines[0].ManualDiscount.Source = dsAutoMenuRule; },
       "lines[0].manual_discount has the wrong source"},
  };
  for (const auto& c : cases) {
    // A new copy for each case, so an earlier edit cannot cause the refusal that a later case
    // expects.
    TSuspendedSaleSnapshot s = FullSnapshot();
    c.edit(s);
    try {
      EncodeSuspendedSaleSnapshot(s);
      // Reached only when the writer raised nothing, which would mean that it produced a document
      // the reader refuses.
      ADD_FAILURE() << "written: " << c.message;
    } catch (const ESuspendedSaleSnapshot& e) {
      EXPECT_EQ(std::string(e.what()), std::string("suspended sale snapshot: ") + c.message);
    }
  }
}

// The fingerprint is plain text stored in the snapshot, so its keys, their order and the spelling
// of the values matter. A changed format would no longer match the text in sales that are already
// held.
TEST(SuspendedSaleSnapshot, TheTaxFingerprintFollowsModeRateAndDefaultTreatmentOnly) {
  TStoreTaxSettings base = DefaultStoreTaxSettings();
  const std::string fp = BuildTaxSettingsFingerprint(base);
  // The same text stands in FullSnapshot and is expected from the ledger reader for a store with
  // these settings.
  EXPECT_EQ(fp, "mode=tax_included;vat=1000;default=taxable");

  TStoreTaxSettings s = base;
  s.TaxMode = TStoreTaxMode::tmItemExclusive;
  EXPECT_EQ(BuildTaxSettingsFingerprint(s), "mode=item_exclusive;vat=1000;default=taxable");
  // Going back to base keeps the changes apart, so a difference can be traced to a single setting.
  s = base;
  s.VatRateBp = 1250;
  EXPECT_EQ(BuildTaxSettingsFingerprint(s), "mode=tax_included;vat=1250;default=taxable");
  s = base;
  s.DefaultTaxTreatment = TTaxTreatment::ttExempt;
  EXPECT_EQ(BuildTaxSettingsFingerprint(s), "mode=tax_included;vat=1000;default=exempt");
  s = base;
  // Flipping the switches, instead of assigning a fixed value, guarantees a change whatever the
  // defaults are. Otherwise the comparison with fp could pass without testing anything.
  s.ReceiptShowSupply = !s.ReceiptShowSupply;
  s.ReceiptShowTaxDetail = !s.ReceiptShowTaxDetail;
  EXPECT_EQ(BuildTaxSettingsFingerprint(s), fp) << "receipt switches are not tax settings";
}

}  // namespace
}  // namespace varnel
