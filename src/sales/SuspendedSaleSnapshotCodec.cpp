/*
 * Converts a held sale between its JSON text and a TSuspendedSaleSnapshot, with one set of rules
 * for both directions. Decoding limits the size, parses, reads each member with a strict type
 * check and then calls ValidateSuspendedSaleSnapshot; encoding validates a trimmed copy first and
 * then writes the members. The readers take a path prefix so that a refusal names the exact
 * member, and refusals leave through Fail. Amounts travel as decimal strings, while counts, rates
 * and the version are JSON integers, so a member changed on one side must be changed on the other.
 */
#include "sales/SuspendedSaleSnapshotCodec.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "core/JsonInput.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Bounds amounts in both directions. It lies far below the int64_t limit of about 9.2 * 10^18,
// which leaves room for adding many such values.
constexpr int64_t kMaxMagnitude = 1000000000000000;  // 10^15
constexpr size_t kMaxTextBytes = 1000;
constexpr size_t kMaxLines = 500;
constexpr size_t kMaxOptions = 100;
constexpr int32_t kMaxQuantity = 1000000;
constexpr int kMaxHoldLabelChars = 30;

// Being noreturn, it lets the readers below end on a Fail call without a return value, and lets
// them use a pointer right after the check that refuses null.
[[noreturn]] void Fail(const std::string& detail) {
  throw ESuspendedSaleSnapshot("suspended sale snapshot: " + detail);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// ---- reading members ----

const json* Find(const json& object, const char* key) {
  // A null result means that the key is absent. A member holding JSON null gives a non-null
  // pointer, and Decode relies on that difference for the coupon.
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const json& ReadObject(const json& object, const std::string& prefix, const char* key) {
  const json* v = Find(object, key);
  if (!v || !v->is_object()) Fail(prefix + key + " must be an object");
  return *v;
}

const json& ReadArray(const json& object, const std::string& prefix, const char* key) {
  const json* v = Find(object, key);
  if (!v || !v->is_array()) Fail(prefix + key + " must be an array");
  return *v;
}

std::string ReadString(const json& object, const std::string& prefix, const char* key) {
  const json* v = Find(object, key);
  if (!v || !v->is_string()) Fail(prefix + key + " must be a string");
  return v->get<std::string>();
}

int32_t ReadInt(const json& object, const std::string& prefix, const char* key) {
  const json* v = Find(object, key);
  // The parser stores non-negative integers as unsigned and negative ones as signed, so each form
  // has its own range check. 2147483648 is one above the int32_t maximum and falls through to
  // Fail, as do 3.0 and "3", which are not JSON integers.
  if (v && v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return static_cast<int32_t>(u);
  } else if (v && v->is_number_integer()) {
    int64_t i = v->get<int64_t>();
    if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
      return static_cast<int32_t>(i);
  }
  Fail(prefix + key + " must be an integer");
}

bool ReadBool(const json& object, const std::string& prefix, const char* key) {
  const json* v = Find(object, key);
  if (!v || !v->is_boolean()) Fail(prefix + key + " must be a boolean");
  return v->get<bool>();
}

// An optional "-" and 1 to 18 digits, of magnitude at most 10^15.
int64_t ReadDecimal(const json& object, const std::string& prefix, const char* key) {
  std::string name = prefix + key;
  std::string text = ReadString(object, prefix, key);
  if (text.empty()) Fail(name + " is empty");
  // For "-5" the digits start at index 1. A lone "-" has start equal to its size and is refused,
  // and a leading "+" or a space fails the digit test below.
  size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size()) Fail(name + " is not an integer");
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') Fail(name + " is not an integer");
  // The digit limit has to come before the accumulation: 18 digits stay below 10^18 and cannot
  // overflow int64_t. Leading zeros count as digits. "1000000000000001" passes here with 16 digits
  // and is refused by the magnitude test.
  if (text.size() - start > 18) Fail(name + " is out of range");
  int64_t magnitude = 0;
  for (size_t i = start; i < text.size(); ++i) magnitude = magnitude * 10 + (text[i] - '0');
  if (magnitude > kMaxMagnitude) Fail(name + " is out of range");
  return start ? -magnitude : magnitude;
}

// The texts are matched exactly, case included. The prefix is used to name a missing or mistyped
// member, and errorName to report an unknown kind, since the callers word the two differently.
TDiscountKind ReadKind(const json& object, const std::string& prefix, const std::string& errorName) {
  std::string text = ReadString(object, prefix, "kind");
  if (text == "none") return dkNone;
  if (text == "amount") return dkAmount;
  if (text == "percent") return dkPercent;
  Fail(errorName + " has unknown discount kind " + Quoted(text));
}

TLineDiscountState ReadLineDiscount(const json& line, const std::string& linePrefix, const char* key) {
  const json& object = ReadObject(line, linePrefix, key);
  std::string prefix = linePrefix + key + ".";
  TLineDiscountState d;
  std::string source = ReadString(object, prefix, "source");
  // Either source is accepted in either slot at this stage; CheckLineDiscount later insists on the
  // one that belongs to the slot.
  if (source == "manual")
    d.Source = dsManual;
  else if (source == "auto_menu_rule")
    d.Source = dsAutoMenuRule;
  else
    Fail(prefix + " has unknown discount source " + Quoted(source));
  d.Kind = ReadKind(object, prefix, prefix);
  d.Value = ReadDecimal(object, prefix, "value");
  d.MinQuantity = ReadInt(object, prefix, "min_quantity");
  d.Reason = ReadString(object, prefix, "reason");
  return d;
}

TSuspendedSaleLine ReadLine(const json& entry, size_t index) {
  std::string prefix = "lines[" + std::to_string(index) + "].";
  TSuspendedSaleLine line;
  // The stored number must equal the position in the array, counted from 0. Entries that were
  // swapped, dropped from the middle or repeated are therefore refused instead of silently
  // changing the cart; a second entry numbered 2 fails at index 1.
  if (static_cast<int64_t>(ReadInt(entry, prefix, "sort_order")) != static_cast<int64_t>(index))
    Fail(prefix + "sort_order is out of sequence");
  line.LineId = ReadString(entry, prefix, "line_id");
  line.MenuId = ReadString(entry, prefix, "menu_id");
  line.MenuName = ReadString(entry, prefix, "menu_name");
  line.UnitPrice = ReadDecimal(entry, prefix, "unit_price");
  line.Quantity = ReadInt(entry, prefix, "quantity");

  const json& options = ReadArray(entry, prefix, "options");
  // The count is checked before the loop, so an oversized array is refused without building its
  // options.
  if (options.size() > kMaxOptions) Fail(prefix + "options has too many entries");
  std::string optionPrefix = prefix + "option.";
  for (size_t j = 0; j < options.size(); ++j) {
    const json& o = options[j];
    if (!o.is_object()) Fail(prefix + "options entry must be an object");
    // Options follow the same numbering rule as lines, starting again at 0 for each line.
    if (static_cast<int64_t>(ReadInt(o, optionPrefix, "sort_order")) != static_cast<int64_t>(j))
      Fail(prefix + "option sort_order is out of sequence");
    TCartLineOption option;
    option.OptionGroupId = ReadString(o, optionPrefix, "group_id");
    option.OptionItemId = ReadString(o, optionPrefix, "item_id");
    option.OptionGroupName = ReadString(o, optionPrefix, "group_name");
    option.OptionItemName = ReadString(o, optionPrefix, "name");
    option.PriceDelta = ReadDecimal(o, optionPrefix, "price_delta");
    option.Quantity = ReadInt(o, optionPrefix, "quantity");
    line.Options.push_back(std::move(option));
  }

  line.AutoDiscount = ReadLineDiscount(entry, prefix, "auto_discount");
  line.ManualDiscount = ReadLineDiscount(entry, prefix, "manual_discount");

  std::string treatment = ReadString(entry, prefix, "tax_treatment");
  if (treatment == "taxable")
    line.TaxTreatment = TTaxTreatment::ttTaxable;
  else if (treatment == "exempt")
    line.TaxTreatment = TTaxTreatment::ttExempt;
  else
    Fail(prefix + " has unknown tax treatment " + Quoted(treatment));
  line.TaxDefinitionId = ReadString(entry, prefix, "tax_definition_id");
  line.TaxDefinitionCode = ReadString(entry, prefix, "tax_definition_code");
  line.TaxRateBp = ReadInt(entry, prefix, "tax_rate_bp");
  line.HasTaxRateBp = ReadBool(entry, prefix, "has_tax_rate_bp");
  return line;
}

// ---- validation ----

void CheckLength(const std::string& text, const std::string& name) {
  // The limit counts bytes, not characters: 333 characters of three bytes each take 999 bytes and
  // fit, one more does not.
  if (text.size() > kMaxTextBytes) Fail(name + " is too long");
}

// For amounts that may be negative, namely the unit price and an option's price delta.
void CheckRange(int64_t value, const std::string& name) {
  if (value > kMaxMagnitude || value < -kMaxMagnitude) Fail(name + " is out of range");
}

void CheckNonNegative(int64_t value, const std::string& name) {
  // The upper bound is tested first, so a value below zero is reported as negative whatever its
  // size.
  if (value > kMaxMagnitude) Fail(name + " is out of range");
  if (value < 0) Fail(name + " is negative");
}

void CheckDiscountRule(TDiscountKind kind, int64_t value, const std::string& name) {
  switch (kind) {
    case dkNone:
      // A leftover value is refused when the kind is none, so "no discount" has a single form:
      // kind none with value 0.
      if (value != 0) Fail(name + " has a value without a kind");
      break;
    case dkAmount:
      CheckNonNegative(value, name);
      break;
    case dkPercent:
      // Percentages are whole numbers with both ends allowed, so 100 passes and 101 is refused.
      if (value < 0 || value > 100) Fail(name + " percent is outside 0..100");
      break;
  }
}

void CheckLineDiscount(const TLineDiscountState& d, TDiscountSource expected, const std::string& name) {
  // Keeps an automatic rule out of the manual slot and the reverse, which the reader alone would
  // let through.
  if (d.Source != expected) Fail(name + " has the wrong source");
  CheckDiscountRule(d.Kind, d.Value, name);
  if (d.MinQuantity < 0) Fail(name + " min quantity is negative");
  CheckLength(d.Reason, name + ".reason");
}

// ---- writing ----

ojson LineDiscountJson(const TLineDiscountState& d) {
  ojson j = ojson::object();
  j["source"] = d.Source == dsAutoMenuRule ? "auto_menu_rule" : "manual";
  j["kind"] = DiscountKindToText(d.Kind);
  // Written as a string because ReadDecimal accepts nothing else; a bare JSON number here would
  // make the document unreadable.
  j["value"] = std::to_string(d.Value);
  j["min_quantity"] = d.MinQuantity;
  j["reason"] = d.Reason;
  return j;
}

}  // namespace

// Joins the three settings into one text, so two sets can be compared as strings. A rate of 1000
// gives "vat=1000" in the middle part. Changing the format would make texts kept in held sales
// differ from newly built ones even when the settings are the same.
std::string BuildTaxSettingsFingerprint(const TStoreTaxSettings& settings) {
  return "mode=" + TaxModeToText(settings.TaxMode) + ";vat=" + std::to_string(settings.VatRateBp) +
         ";default=" + TaxTreatmentToText(settings.DefaultTaxTreatment);
}

TSuspendedSaleSnapshot DecodeSuspendedSaleSnapshot(const std::string& payload) {
  // Tested before parsing, so an oversized text costs no parse.
  if (payload.size() > kSuspendedSaleSnapshotMaxBytes) Fail("payload is too large");
  // A held sale is this program's own text: the reader keeps nothing it does
  // not read and never writes a received value back out, so deep nesting in a
  // member it skips costs nothing and does not refuse the sale; the size does.
  json doc;
  std::string error;
  if (!TryParseJsonInput(payload, doc, error, {kSuspendedSaleSnapshotMaxBytes, std::numeric_limits<int>::max()}))
    Fail("payload is not valid JSON");
  if (!doc.is_object()) Fail("payload must be an object");

  TSuspendedSaleSnapshot s;
  const std::string top;
  // The version is read and checked before the other members, so a document of another version is
  // refused for its version and not for some member that it happens to lack.
  s.Version = ReadInt(doc, top, "version");
  if (s.Version != kSuspendedSaleSnapshotVersion) Fail("unsupported version " + std::to_string(s.Version));

  const json& lines = ReadArray(doc, top, "lines");
  if (lines.size() > kMaxLines) Fail("has too many lines");
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].is_object()) Fail("lines entry must be an object");
    s.Lines.push_back(ReadLine(lines[i], i));
  }

  const json& orderDiscount = ReadObject(doc, top, "order_discount");
  s.OrderDiscount.Kind = ReadKind(orderDiscount, "order_discount.", "order_discount");
  s.OrderDiscount.Value = ReadDecimal(orderDiscount, "order_discount.", "value");
  s.OrderDiscount.Reason = ReadString(orderDiscount, "order_discount.", "reason");

  // The key must be present: an object means a coupon and JSON null means none. A missing key is
  // refused instead of being taken as "no coupon".
  const json* coupon = Find(doc, "coupon");
  if (!coupon) Fail("coupon is missing");
  if (coupon->is_object()) {
    const std::string p = "coupon.";
    s.Coupon.Present = true;
    s.Coupon.CouponId = ReadString(*coupon, p, "id");
    s.Coupon.Code = ReadString(*coupon, p, "code");
    s.Coupon.Kind = ReadKind(*coupon, p, "coupon");
    s.Coupon.Amount = ReadDecimal(*coupon, p, "amount");
    s.Coupon.Percent = ReadInt(*coupon, p, "percent");
    s.Coupon.MaxDiscount = ReadDecimal(*coupon, p, "max");
  } else if (!coupon->is_null()) {
    Fail("coupon must be an object or null");
  }

  const json& customer = ReadObject(doc, top, "customer");
  s.Customer.CustomerId = ReadString(customer, "customer.", "id");
  s.Customer.CustomerName = ReadString(customer, "customer.", "name");
  s.Customer.CustomerPhone = ReadString(customer, "customer.", "phone");

  const json& currency = ReadObject(doc, top, "currency");
  s.CurrencyCode = ReadString(currency, "currency.", "code");
  s.CurrencyMinorUnit = ReadInt(currency, "currency.", "minor_unit");
  s.CurrencyDisplayDecimals = ReadInt(currency, "currency.", "display_decimals");

  const json& totals = ReadObject(doc, top, "totals");
  s.SubtotalAmount = ReadDecimal(totals, "totals.", "subtotal");
  s.DiscountAmount = ReadDecimal(totals, "totals.", "discount");
  s.ServiceAmount = ReadDecimal(totals, "totals.", "service");
  s.TaxAmount = ReadDecimal(totals, "totals.", "tax");
  s.TotalAmount = ReadDecimal(totals, "totals.", "total");

  s.TaxSettingsFingerprint = ReadString(doc, top, "tax_settings_fingerprint");
  s.OrderType = ReadString(doc, top, "order_type");
  s.SalesChannel = ReadString(doc, top, "sales_channel");
  // The only top-level member that may be absent, in which case the label keeps its default. When
  // present it must be a string, so null is refused. It is trimmed before validation, and the
  // length limit then applies to the trimmed text.
  if (Find(doc, "hold_label")) s.HoldLabel = TrimText(ReadString(doc, top, "hold_label"));

  // The steps above settle types and sequence only; limits, required ids and duplicates are
  // checked here, before the snapshot reaches the caller.
  ValidateSuspendedSaleSnapshot(s);
  return s;
}

void ValidateSuspendedSaleSnapshot(const TSuspendedSaleSnapshot& s) {
  // Repeated from Decode because Encode and outside callers come here with a snapshot that was not
  // read from a document.
  if (s.Version != kSuspendedSaleSnapshotVersion) Fail("unsupported version " + std::to_string(s.Version));
  if (s.Lines.empty()) Fail("has no lines");
  if (s.Lines.size() > kMaxLines) Fail("has too many lines");

  if (TrimText(s.CurrencyCode).empty()) Fail("currency code is empty");
  CheckLength(s.CurrencyCode, "currency_code");
  if (s.CurrencyMinorUnit < 0 || s.CurrencyMinorUnit > 4) Fail("currency minor unit is outside 0..4");
  if (s.CurrencyDisplayDecimals < 0 || s.CurrencyDisplayDecimals > 4) Fail("currency display decimals is outside 0..4");

  // Line ids must be unique within the sale. insert reports false in second when the id is already
  // in the set, so with ids "a", "b", "a" the refusal names lines[2].
  std::set<std::string> seen;
  for (size_t i = 0; i < s.Lines.size(); ++i) {
    const TSuspendedSaleLine& line = s.Lines[i];
    std::string name = "lines[" + std::to_string(i) + "]";
    if (TrimText(line.LineId).empty()) Fail(name + " has no line id");
    if (!seen.insert(line.LineId).second) Fail(name + " repeats line id " + line.LineId);
    if (TrimText(line.MenuId).empty()) Fail(name + " has no menu id");
    CheckLength(line.LineId, name + ".line_id");
    CheckLength(line.MenuId, name + ".menu_id");
    CheckLength(line.MenuName, name + ".menu_name");
    CheckRange(line.UnitPrice, name + ".unit_price");
    // A line of quantity 0 is refused, so a removed item has to leave the list and cannot stay as
    // an empty line.
    if (line.Quantity < 1 || line.Quantity > kMaxQuantity) Fail(name + " quantity is out of range");
    if (line.Options.size() > kMaxOptions) Fail(name + " has too many options");
    for (const TCartLineOption& o : line.Options) {
      CheckLength(o.OptionGroupId, name + ".option.group_id");
      CheckLength(o.OptionItemId, name + ".option.item_id");
      CheckLength(o.OptionGroupName, name + ".option.group_name");
      CheckLength(o.OptionItemName, name + ".option.name");
      CheckRange(o.PriceDelta, name + ".option.price_delta");
      if (o.Quantity < 1 || o.Quantity > kMaxQuantity) Fail(name + " option quantity is out of range");
    }
    CheckLineDiscount(line.AutoDiscount, dsAutoMenuRule, name + ".auto_discount");
    CheckLineDiscount(line.ManualDiscount, dsManual, name + ".manual_discount");
    CheckLength(line.TaxDefinitionId, name + ".tax_definition_id");
    CheckLength(line.TaxDefinitionCode, name + ".tax_definition_code");
    if (line.TaxRateBp < 0) Fail(name + " tax rate is negative");
  }

  CheckDiscountRule(s.OrderDiscount.Kind, s.OrderDiscount.Value, "order_discount");
  CheckLength(s.OrderDiscount.Reason, "order_discount.reason");

  // The coupon fields are checked only when Present is set, as Encode writes them only then. The
  // amount, percentage and maximum are each bounded whatever the coupon's kind is.
  if (s.Coupon.Present) {
    if (TrimText(s.Coupon.CouponId).empty()) Fail("coupon has no id");
    CheckLength(s.Coupon.CouponId, "coupon.id");
    CheckLength(s.Coupon.Code, "coupon.code");
    CheckNonNegative(s.Coupon.Amount, "coupon.amount");
    CheckNonNegative(s.Coupon.MaxDiscount, "coupon.max");
    if (s.Coupon.Percent < 0 || s.Coupon.Percent > 100) Fail("coupon percent is outside 0..100");
  }

  CheckLength(s.Customer.CustomerId, "customer.id");
  CheckLength(s.Customer.CustomerName, "customer.name");
  CheckLength(s.Customer.CustomerPhone, "customer.phone");

  // Each total has to lie between 0 and 10^15 on its own; no comparison with the lines takes place
  // here.
  CheckNonNegative(s.SubtotalAmount, "subtotal_amount");
  CheckNonNegative(s.DiscountAmount, "discount_amount");
  CheckNonNegative(s.ServiceAmount, "service_amount");
  CheckNonNegative(s.TaxAmount, "tax_amount");
  CheckNonNegative(s.TotalAmount, "total_amount");

  CheckLength(s.TaxSettingsFingerprint, "tax_settings_fingerprint");
  CheckLength(s.OrderType, "order_type");
  CheckLength(s.SalesChannel, "sales_channel");

  if (s.HoldLabel.find('\n') != std::string::npos || s.HoldLabel.find('\r') != std::string::npos)
    Fail("hold_label contains line breaks");
  // Counted in code points, so 30 characters of three bytes each pass although they take 90 bytes.
  if (Utf8CodePointCount(s.HoldLabel) > kMaxHoldLabelChars) Fail("hold_label is longer than 30 characters");
}

std::string EncodeSuspendedSaleSnapshot(const TSuspendedSaleSnapshot& snapshot) {
  // Works on a copy, so the caller's snapshot keeps its label as it was. Trimming comes before
  // validation, so surrounding blanks do not count towards the 30 characters.
  TSuspendedSaleSnapshot s = snapshot;
  s.HoldLabel = TrimText(s.HoldLabel);
  ValidateSuspendedSaleSnapshot(s);

  // The ordered JSON type keeps members in the order of insertion, so the same snapshot gives the
  // same text each time.
  ojson doc = ojson::object();
  doc["version"] = s.Version;
  ojson lines = ojson::array();
  for (size_t i = 0; i < s.Lines.size(); ++i) {
    const TSuspendedSaleLine& line = s.Lines[i];
    ojson l = ojson::object();
    // Numbered from the position in the vector, which is just what ReadLine and its option loop
    // demand.
    l["sort_order"] = static_cast<int32_t>(i);
    l["line_id"] = line.LineId;
    l["menu_id"] = line.MenuId;
    l["menu_name"] = line.MenuName;
    l["unit_price"] = std::to_string(line.UnitPrice);
    l["quantity"] = line.Quantity;
    ojson options = ojson::array();
    for (size_t j = 0; j < line.Options.size(); ++j) {
      const TCartLineOption& o = line.Options[j];
      ojson oj = ojson::object();
      oj["sort_order"] = static_cast<int32_t>(j);
      oj["group_id"] = o.OptionGroupId;
      oj["item_id"] = o.OptionItemId;
      oj["group_name"] = o.OptionGroupName;
      oj["name"] = o.OptionItemName;
      oj["price_delta"] = std::to_string(o.PriceDelta);
      oj["quantity"] = o.Quantity;
      options.push_back(std::move(oj));
    }
    l["options"] = std::move(options);
    l["auto_discount"] = LineDiscountJson(line.AutoDiscount);
    l["manual_discount"] = LineDiscountJson(line.ManualDiscount);
    l["tax_treatment"] = TaxTreatmentToText(line.TaxTreatment);
    l["tax_definition_id"] = line.TaxDefinitionId;
    l["tax_definition_code"] = line.TaxDefinitionCode;
    l["tax_rate_bp"] = line.TaxRateBp;
    l["has_tax_rate_bp"] = line.HasTaxRateBp;
    lines.push_back(std::move(l));
  }
  doc["lines"] = std::move(lines);
  // A braced list of pairs that each begin with a string becomes a JSON object, not an array.
  // Adding an entry that is not such a pair would turn the whole member into an array, which the
  // reader refuses.
  doc["order_discount"] = {{"kind", DiscountKindToText(s.OrderDiscount.Kind)},
                           {"value", std::to_string(s.OrderDiscount.Value)},
                           {"reason", s.OrderDiscount.Reason}};
  if (s.Coupon.Present) {
    doc["coupon"] = {{"id", s.Coupon.CouponId},         {"code", s.Coupon.Code},
                     {"kind", DiscountKindToText(s.Coupon.Kind)}, {"amount", std::to_string(s.Coupon.Amount)},
                     {"percent", s.Coupon.Percent},     {"max", std::to_string(s.Coupon.MaxDiscount)}};
  } else {
    // The null has to be written out, because the reader refuses a document without the key.
    doc["coupon"] = nullptr;
  }
  doc["customer"] = {
      {"id", s.Customer.CustomerId}, {"name", s.Customer.CustomerName}, {"phone", s.Customer.CustomerPhone}};
  doc["currency"] = {
      {"code", s.CurrencyCode}, {"minor_unit", s.CurrencyMinorUnit}, {"display_decimals", s.CurrencyDisplayDecimals}};
  doc["totals"] = {{"subtotal", std::to_string(s.SubtotalAmount)},
                   {"discount", std::to_string(s.DiscountAmount)},
                   {"service", std::to_string(s.ServiceAmount)},
                   {"tax", std::to_string(s.TaxAmount)},
                   {"total", std::to_string(s.TotalAmount)}};
  doc["tax_settings_fingerprint"] = s.TaxSettingsFingerprint;
  doc["order_type"] = s.OrderType;
  doc["sales_channel"] = s.SalesChannel;
  doc["hold_label"] = s.HoldLabel;

  std::string text;
  try {
    // dump throws a type_error when a string holds invalid UTF-8. It is turned into the codec's
    // own exception so that callers handle one type.
    text = doc.dump();
  } catch (const nlohmann::json::type_error&) {
    Fail("a text is not valid UTF-8");
  }
  // The length is known only after dumping. Using the reader's own limit here keeps a document
  // that could not be read back from being returned.
  if (text.size() > kSuspendedSaleSnapshotMaxBytes) Fail("payload is too large");
  return text;
}

}  // namespace varnel
