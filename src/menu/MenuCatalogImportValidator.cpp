/*
 * Goes through an import package section by section and turns each rule a row breaks into an entry
 * of issues_. Validate first takes the currency digits from the manifest and the context, since
 * the money checks read them from the members. Categories and option groups come before option
 * items, menus and links, because the codes collected from the earlier rows decide whether a later
 * row points at something known. A finding does not end the run, so one pass can report several
 * problems, and the list is copied into the result at the end.
 */
#include "menu/MenuCatalogImportValidator.h"

#include <map>
#include <optional>
#include <set>

#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "i18n/AppUiText.h"

namespace varnel {

namespace {

// An empty result means the text is no readable integer; callers report that separately from a
// number that is out of range.
std::optional<int32_t> ReadInt(const std::string& text) { return TryStrToInt(TrimText(text)); }

// Letter case and outer spaces do not matter, so " YES " passes. Blank text is not a boolean here,
// so callers that allow an empty cell test for blank first.
bool IsBoolText(const std::string& text) {
  const std::string t = LowerAscii(TrimText(text));
  return t == "true" || t == "1" || t == "yes" || t == "false" || t == "0" || t == "no";
}

// Gives false for "no" and for unreadable text alike, so a caller that must tell them apart asks
// IsBoolText first, as the is_default check does.
bool IsTrueText(const std::string& text) {
  const std::string t = LowerAscii(TrimText(text));
  return t == "true" || t == "1" || t == "yes";
}

bool IsTaxTreatment(const std::string& text) {
  const std::string t = LowerAscii(TrimText(text));
  return t.empty() || t == "taxable" || t == "exempt";
}

// The start text must bring its own opening quote, as only the closing one is added: "unknown
// kitchen printer '" with K1 becomes unknown kitchen printer 'K1'.
std::string Quoted(const char* start, const std::string& value) { return start + TrimText(value) + "'"; }

}  // namespace

TMenuCatalogImportValidator::TMenuCatalogImportValidator(std::vector<std::string> knownPrinterCodes)
    : knownPrinterCodes_(std::move(knownPrinterCodes)) {}

void TMenuCatalogImportValidator::AddError(const TMenuCatalogCsvRowRef& row, const char* column,
                                           std::string message) {
  TMenuCatalogImportIssue issue;
  issue.Severity = kImportIssueError;
  issue.FileName = row.FileName;
  issue.LineNo = row.LineNo;
  issue.FieldName = column;
  issue.Message = std::move(message);
  issues_.push_back(std::move(issue));
}

bool TMenuCatalogImportValidator::IsKnownPrinter(const std::string& code) const {
  if (knownPrinterCodes_.empty()) return true;
  // Printer codes match without regard to ASCII letter case, so "bar1" finds "BAR1". Category,
  // group and menu codes are looked up in sets instead, where case counts.
  for (const auto& known : knownPrinterCodes_)
    if (SameTextAscii(known, code)) return true;
  return false;
}

void TMenuCatalogImportValidator::CheckPrinter(const TMenuCatalogCsvRowRef& row, const std::string& code) {
  // A blank code passes, as a row need not name a printer.
  const std::string c = TrimText(code);
  if (!c.empty() && !IsKnownPrinter(c))
    AddError(row, "kitchen_printer_profile_code", Quoted("unknown kitchen printer '", c));
}

// Reports at most one finding per cell. A null requiredMessage makes the cell optional, so blank
// passes silently; otherwise blank is reported with that message. Zero and the bound itself are
// accepted.
void TMenuCatalogImportValidator::CheckMoney(const TMenuCatalogCsvRowRef& row, const char* column,
                                             const std::string& text, const char* requiredMessage) {
  if (IsBlank(text)) {
    if (requiredMessage) AddError(row, column, requiredMessage);
    return;
  }
  int64_t amount = 0;
  if (!TryReadImportMoney(text, packageDigits_, storeDigits_, amount)) {
    AddError(row, column, "invalid money value");
  } else if (amount < 0) {
    AddError(row, column, "must be >= 0");
  } else if (amount > kMaxCatalogPriceMinor) {
    // A catalog price: the bound every door of the catalog accepts.
    std::string most;
    // The bound is written with the store's digits when they are known. Zero digits is a known
    // value, so the test is >= 0; with storeDigits_ at -1 and packageDigits_ at 2 the text uses 2.
    FormatMinorAmountText(storeDigits_ >= 0 ? storeDigits_ : packageDigits_, most, kMaxCatalogPriceMinor);
    AddError(row, column, "must be at most " + most);
  }
}

// The tests run from the most specific message to the general one and stop at the first hit. The
// length message is only for valid UTF-8; a name with broken bytes skips it and goes on to the
// general name rule.
void TMenuCatalogImportValidator::CheckName(const TMenuCatalogCsvRowRef& row, const std::string& name) {
  const std::string n = TrimText(name);
  if (n.empty())
    AddError(row, "name", "name is required");
  else if (IsValidUtf8(n) && !IsWithinShownChars(n, kMaxCatalogNameChars))
    AddError(row, "name", "name must be " + std::to_string(kMaxCatalogNameChars) + " characters or fewer");
  else if (!IsCatalogNameWithinLimits(n))
    AddError(row, "name", UiTextCatalogNameRule());
}

// Only the trimmed text is tested, so characters that TrimText strips from the ends are not
// reported.
void TMenuCatalogImportValidator::CheckText(const TMenuCatalogCsvRowRef& row, const char* column,
                                            const std::string& text, bool allowLineBreaks) {
  if (HasControlCharacters(TrimText(text), allowLineBreaks))
    AddError(row, column, std::string(column) + " must not contain control characters");
}

void TMenuCatalogImportValidator::Validate(const TMenuCatalogImportPackage& package,
                                           const TMenuCatalogImportValidationContext& context,
                                           TMenuCatalogImportValidationResult& result) {
  // The findings and digits are members that each call sets anew, so one validator can check
  // packages one after another, but not two at the same time.
  issues_.clear();
  const auto& m = package.Manifest;
  packageDigits_ = m.CurrencyMinorUnit;
  storeDigits_ = context.CurrencyMinorUnit;
  result = TMenuCatalogImportValidationResult();
  // A package from outside the CSV reader (a delivery menu) meets the bound here.
  if (m.CurrencyMinorUnit < 0 || m.CurrencyMinorUnit > kMaxCurrencyMinorUnit)
    AddError({"manifest.csv", 0}, "currency_minor_unit",
             "currency_minor_unit must be between 0 and " + std::to_string(kMaxCurrencyMinorUnit));

  // A mismatch needs a store id on both sides; a blank one on either side leaves the flag false.
  // Both mismatch flags stand beside the issue list and add no entry to it, so a caller that looks
  // only at Issues does not see them.
  const std::string ctxStore = TrimText(context.StoreProfileId), pkgStore = TrimText(m.StoreProfileId);
  result.StoreMismatch = !ctxStore.empty() && !pkgStore.empty() && !SameTextAscii(ctxStore, pkgStore);
  const std::string ctxCur = TrimText(context.CurrencyCode), pkgCur = TrimText(m.CurrencyCode);
  // Either a different code or a different number of minor digits is enough: the same code with
  // store digits 0 and package digits 2 is a mismatch. A negative digit count in the context means
  // unknown and is not compared.
  result.CurrencyMismatch = (!ctxCur.empty() && !pkgCur.empty() && !SameTextAscii(ctxCur, pkgCur)) ||
                            (context.CurrencyMinorUnit >= 0 && context.CurrencyMinorUnit != m.CurrencyMinorUnit);

  // An integer cell that may be blank (= 0): false when it was not readable.
  auto checkInt = [&](const TMenuCatalogCsvRowRef& row, const char* column, const std::string& text,
                      const char* notInt, const char* negative) {
    if (IsBlank(text)) return;
    // With blank out of the way, "abc" gives the notInt message, "-1" the negative one, and "0"
    // passes.
    auto v = ReadInt(text);
    if (!v)
      AddError(row, column, notInt);
    else if (*v < 0)
      AddError(row, column, negative);
  };
  auto checkBool = [&](const TMenuCatalogCsvRowRef& row, const char* column, const std::string& text,
                       const char* message = "must be true or false") {
    if (!IsBlank(text) && !IsBoolText(text)) AddError(row, column, message);
  };
  // Key cell: required, code format and duplicates within the file.
  auto checkKey = [&](const TMenuCatalogCsvRowRef& row, const char* column, const std::string& text,
                      std::set<std::string>& seen) {
    // Codes are compared trimmed but with their letter case: " A1" and "A1" are duplicates, "A1"
    // and "a1" are two codes.
    const std::string code = TrimText(text);
    if (code.empty()) {
      AddError(row, column, std::string(column) + " is required");
      // Leaving here keeps the empty code out of the set, so two rows without a code are each
      // reported as missing and not as duplicates.
      return;
    }
    if (!IsValidImportCode(code)) AddError(row, column, "invalid " + std::string(column) + " format");
    // A badly formed code still enters the set, so rows that refer to it are not reported as
    // pointing at something unknown. The first row with a code stays unmarked; each later one gets
    // the duplicate finding.
    if (!seen.insert(code).second) AddError(row, column, "duplicate " + std::string(column) + " '" + code + "'");
  };

  // Filled by checkKey here and read by the menu rows further down.
  std::set<std::string> categoryCodes;
  for (const auto& r : package.CategoryRows) {
    checkKey(r.Row, "category_code", r.CategoryCode, categoryCodes);
    CheckName(r.Row, r.Name);
    checkInt(r.Row, "sort_order", r.SortOrder, "sort_order must be an integer", "sort_order must be >= 0");
    checkBool(r.Row, "is_active", r.IsActive, "is_active must be true or false");
    if (!IsTaxTreatment(r.DefaultTaxTreatment))
      AddError(r.Row, "default_tax_treatment", "must be taxable, exempt, or blank");
    CheckPrinter(r.Row, r.KitchenPrinterProfileCode);
  }

  std::set<std::string> groupCodes;
  for (const auto& r : package.OptionGroupRows) {
    checkKey(r.Row, "group_code", r.GroupCode, groupCodes);
    CheckName(r.Row, r.Name);
    // Blank is refused here, unlike the tax and discount cells, which have a meaning for an empty
    // cell.
    const std::string sel = LowerAscii(TrimText(r.SelectionType));
    if (sel != "single" && sel != "multiple") AddError(r.Row, "selection_type", "must be single or multiple");
    int32_t minCount = 0;
    if (!IsBlank(r.MinSelectCount)) {
      auto v = ReadInt(r.MinSelectCount);
      if (!v)
        AddError(r.Row, "min_select_count", "must be an integer");
      else if (*v < 0 || *v > 99)
        AddError(r.Row, "min_select_count", "must be between 0 and 99");
      // A readable minimum is kept even when out of range, so 120 with a maximum of 5 gives a
      // finding on both cells. An unreadable one leaves 0 for the comparison below.
      if (v) minCount = *v;
    }
    // A blank maximum counts as 0, not as unlimited: with a minimum of 2 it is refused because 0 <
    // 2, while two blank cells pass. An empty optional is left only for unreadable text.
    std::optional<int32_t> maxCount = IsBlank(r.MaxSelectCount) ? std::optional<int32_t>(0) : ReadInt(r.MaxSelectCount);
    if (!maxCount)
      AddError(r.Row, "max_select_count", "must be an integer");
    else if (*maxCount < minCount)
      AddError(r.Row, "max_select_count", "must be >= min_select_count");
    checkBool(r.Row, "allow_duplicate", r.AllowDuplicate);
    checkInt(r.Row, "sort_order", r.SortOrder, "must be an integer", "must be >= 0");
    checkBool(r.Row, "is_active", r.IsActive);
  }

  std::map<std::string, std::string> selectionByGroup;
  // When a group code occurs twice, the type of its last row is the one kept.
  for (const auto& r : package.OptionGroupRows)
    selectionByGroup[TrimText(r.GroupCode)] = LowerAscii(TrimText(r.SelectionType));
  // An item code has to be unique only within its group: G1 with A and G2 with A may stand side by
  // side.
  std::set<std::pair<std::string, std::string>> itemPairs;
  std::map<std::string, int> defaultsByGroup;
  for (const auto& r : package.OptionItemRows) {
    const std::string group = TrimText(r.GroupCode), item = TrimText(r.ItemCode);
    if (group.empty())
      AddError(r.Row, "group_code", "group_code is required");
    else if (!groupCodes.count(group))
      AddError(r.Row, "group_code", "unknown option group '" + group + "'");
    if (item.empty())
      AddError(r.Row, "item_code", "item_code is required");
    else if (!IsValidImportCode(item))
      AddError(r.Row, "item_code", "invalid item_code format");
    // A pair with a blank half is left out, since the missing code has already been reported.
    if (!group.empty() && !item.empty() && !itemPairs.insert({group, item}).second)
      AddError(r.Row, "item_code", "duplicate item_code '" + item + "' for group '" + group + "'");
    CheckName(r.Row, r.Name);
    // Blank passes, but a negative amount does not, so an option cannot lower the price.
    CheckMoney(r.Row, "price_delta", r.PriceDelta, nullptr);
    checkInt(r.Row, "sort_order", r.SortOrder, "must be an integer", "must be >= 0");
    if (!IsBlank(r.IsDefault)) {
      if (!IsBoolText(r.IsDefault))
        AddError(r.Row, "is_default", "must be true or false");
      else if (IsTrueText(r.IsDefault) && !group.empty())
        ++defaultsByGroup[group];
    }
    checkBool(r.Row, "is_hidden", r.IsHidden);
  }
  // Counted after all item rows, because the rows of a group may lie anywhere in the file. Two
  // items marked "yes" and "1" in a single-select group give a count of 2 and one finding; a
  // multiple-select group may have both.
  for (const auto& [group, count] : defaultsByGroup) {
    // A plain find keeps unknown groups out of this check; their item rows have already been
    // reported.
    auto it = selectionByGroup.find(group);
    if (count >= 2 && it != selectionByGroup.end() && it->second == "single")
      AddError({"option_items.csv", 0}, "is_default", "single-select group '" + group + "' allows only one default item");
  }

  std::set<std::string> menuCodes;
  for (const auto& r : package.MenuRows) {
    checkKey(r.Row, "menu_code", r.MenuCode, menuCodes);
    CheckName(r.Row, r.Name);
    const std::string category = TrimText(r.CategoryCode);
    if (category.empty())
      AddError(r.Row, "category_code", "category_code is required");
    else if (!categoryCodes.count(category))
      AddError(r.Row, "category_code", "unknown category '" + category + "'");
    CheckMoney(r.Row, "base_price", r.BasePrice, "base_price is required");
    // The limit counts code points of the trimmed text, not bytes. A description that is too long
    // gets only that finding; the control character test runs for the others and lets line breaks
    // through.
    if (Utf8CodePointCount(TrimText(r.Description)) > 500)
      AddError(r.Row, "description", "description must be 500 characters or fewer");
    else
      CheckText(r.Row, "description", r.Description, true);
    checkInt(r.Row, "sort_order", r.SortOrder, "must be an integer", "must be >= 0");
    checkBool(r.Row, "is_sold_out", r.IsSoldOut);
    checkBool(r.Row, "is_hidden", r.IsHidden);
    checkBool(r.Row, "is_recommended", r.IsRecommended);
    if (!IsTaxTreatment(r.TaxTreatment)) AddError(r.Row, "tax_treatment", "must be taxable, exempt, or blank");
    std::string kind = LowerAscii(TrimText(r.AutoDiscountKind));
    // Blank is read as "none". With "none" or an unknown kind the discount value is not looked at.
    if (kind.empty()) kind = "none";
    if (kind != "none" && kind != "amount" && kind != "percent")
      AddError(r.Row, "auto_discount_kind", "must be none, amount, or percent");
    if (kind == "percent" && !IsBlank(r.AutoDiscountValue)) {
      // Percent takes whole numbers only, with both ends included: 0 and 100 pass, 101 does not.
      auto v = ReadInt(r.AutoDiscountValue);
      if (!v)
        AddError(r.Row, "auto_discount_value", "percent discount must be an integer");
      else if (*v < 0 || *v > 100)
        AddError(r.Row, "auto_discount_value", "percent discount must be between 0 and 100");
    } else if (kind == "amount") {
      // An amount discount is held to the same bound as a price, as the catalog service does when
      // a menu is saved.
      CheckMoney(r.Row, "auto_discount_value", r.AutoDiscountValue, nullptr);
    }
    checkInt(r.Row, "auto_discount_min_quantity", r.AutoDiscountMinQuantity, "must be an integer", "must be >= 0");
    CheckText(r.Row, "auto_discount_reason", r.AutoDiscountReason, false);
    CheckPrinter(r.Row, r.KitchenPrinterProfileCode);
  }

  std::set<std::string> linkMenus;
  // A menu row without a code puts an empty string in this set, but a link with a blank menu is
  // caught before the lookup.
  for (const auto& r : package.MenuRows) linkMenus.insert(TrimText(r.MenuCode));
  std::set<std::pair<std::string, std::string>> linkPairs;
  for (const auto& r : package.LinkRows) {
    const std::string menu = TrimText(r.MenuCode), group = TrimText(r.GroupCode);
    if (menu.empty())
      AddError(r.Row, "menu_code", "menu_code is required");
    else if (!linkMenus.count(menu))
      AddError(r.Row, "menu_code", "unknown menu '" + menu + "'");
    if (group.empty())
      AddError(r.Row, "group_code", "group_code is required");
    else if (!groupCodes.count(group))
      AddError(r.Row, "group_code", "unknown option group '" + group + "'");
    if (!menu.empty() && !group.empty() && !linkPairs.insert({menu, group}).second)
      AddError(r.Row, "group_code", "duplicate menu/group link '" + menu + "' + '" + group + "'");
    checkInt(r.Row, "link_sort_order", r.LinkSortOrder, "must be an integer", "must be >= 0");
    checkBool(r.Row, "required_override", r.RequiredOverride, "must be true, false, or blank");
    checkInt(r.Row, "min_select_override", r.MinSelectOverride, "must be an integer or blank", "must be >= 0");
    checkInt(r.Row, "max_select_override", r.MaxSelectOverride, "must be an integer or blank", "must be >= 0");
  }
  // The list is empty when no rule was broken; the mismatch flags have to be read on their own.
  result.Issues = issues_;
}

}  // namespace varnel
