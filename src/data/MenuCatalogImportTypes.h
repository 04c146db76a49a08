#pragma once
// What the menu catalog CSV reader, writer, validator and import share: the
// reference to a CSV row, the validation findings, the CSV code's exception,
// the rule for import codes and the amounts of the CSV files, which are
// decimal texts of minor units.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnel {

struct TMenuCatalogCsvRowRef {
  std::string FileName;
  int32_t LineNo = 0;
};

enum : uint8_t { kImportIssueError = 0, kImportIssueWarning = 1 };

struct TMenuCatalogImportIssue {
  uint8_t Severity = kImportIssueError;  // 0 error, 1 warning
  std::string FileName;
  int32_t LineNo = 0;
  std::string FieldName;
  std::string Message;  // shown to the user
};

struct TMenuCatalogImportValidationResult {
  std::vector<TMenuCatalogImportIssue> Issues;  // in the order found
  bool CurrencyMismatch = false;
  bool StoreMismatch = false;
};

// The current store, which a package is compared with.
struct TMenuCatalogImportValidationContext {
  std::string StoreProfileId;
  std::string CurrencyCode;
  int32_t CurrencyMinorUnit = -1;  // negative: not compared
};

struct TMenuCatalogImportManifest {
  int32_t FormatVersion = 0;
  std::string ExportedAt;
  std::string StoreProfileId;
  std::string StoreName;
  std::string CurrencyCode;
  int32_t CurrencyMinorUnit = 0;  // fraction digits of every money cell
  int32_t CurrencyDisplayDecimals = 0;
  std::string ImportModeHint;
};

// Row records: the row, then each cell trimmed, as text.
struct TMenuCatalogImportCategoryRow {
  TMenuCatalogCsvRowRef Row;
  std::string CategoryCode, Name, SortOrder, IsActive, DefaultTaxTreatment, KitchenPrinterProfileCode;
};

struct TMenuCatalogImportMenuRow {
  TMenuCatalogCsvRowRef Row;
  std::string MenuCode, Name, CategoryCode, BasePrice, Description, SortOrder, IsSoldOut, IsOpenPrice, IsHidden,
      IsRecommended, TaxTreatment, AutoDiscountKind, AutoDiscountValue, AutoDiscountMinQuantity, AutoDiscountReason,
      KitchenPrinterProfileCode;
  std::string ImageUrl;  // no CSV column: only a delivery platform's menu has pictures
};

struct TMenuCatalogImportOptionGroupRow {
  TMenuCatalogCsvRowRef Row;
  std::string GroupCode, Name, SelectionType, MinSelectCount, MaxSelectCount, AllowDuplicate, SortOrder, IsActive;
};

struct TMenuCatalogImportOptionItemRow {
  TMenuCatalogCsvRowRef Row;
  std::string GroupCode, ItemCode, Name, PriceDelta, IsDefault, IsHidden, SortOrder;
};

struct TMenuCatalogImportMenuOptionLinkRow {
  TMenuCatalogCsvRowRef Row;
  std::string MenuCode, GroupCode, LinkSortOrder, RequiredOverride, MinSelectOverride, MaxSelectOverride;
};

struct TMenuCatalogImportKitchenPrinterRow {
  TMenuCatalogCsvRowRef Row;
  std::string ProfileCode, DisplayName, StationCode, IsEnabled;
};

struct TMenuCatalogImportPackage {
  std::string SourceFolder;
  TMenuCatalogImportManifest Manifest;
  std::vector<TMenuCatalogImportCategoryRow> CategoryRows;
  std::vector<TMenuCatalogImportMenuRow> MenuRows;
  std::vector<TMenuCatalogImportOptionGroupRow> OptionGroupRows;
  std::vector<TMenuCatalogImportOptionItemRow> OptionItemRows;
  std::vector<TMenuCatalogImportMenuOptionLinkRow> LinkRows;
  std::vector<TMenuCatalogImportKitchenPrinterRow> KitchenPrinterRows;
};

struct TMenuCatalogImportCommitResult {
  bool Success = false;
  int32_t CategoriesInserted = 0, CategoriesUpdated = 0;
  int32_t MenusInserted = 0, MenusUpdated = 0;
  int32_t OptionGroupsInserted = 0, OptionGroupsUpdated = 0;
  int32_t OptionItemsInserted = 0, OptionItemsUpdated = 0;
  int32_t LinksInserted = 0, LinksUpdated = 0;
  int32_t KitchenRoutesChanged = 0;
  std::string Message;  // empty on success
};

class EMenuCatalogCsvException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void MakeCsvRowRef(const std::string& fileName, int32_t lineNo, TMenuCatalogCsvRowRef& out);

// 1 to 32 characters, each of A-Z, a-z, 0-9, "-" and "_"; nothing is trimmed.
bool IsValidImportCode(const std::string& code);

int32_t CountImportErrors(const TMenuCatalogImportValidationResult& result);
int32_t CountImportWarnings(const TMenuCatalogImportValidationResult& result);
// Warnings alone never block an import.
bool HasImportErrors(const TMenuCatalogImportValidationResult& result);

// The amount as a decimal text with the currency's decimals: 12345 with 2
// gives "123.45", -5 gives "-0.05"; 0 or fewer decimals give plain digits.
void FormatMinorAmountText(int32_t decimals, std::string& out, int64_t amount);

// Reads such a text back. "," counts as ".", blanks are ignored; more
// fraction digits than the currency's decimals are refused, and with 0
// decimals a point is refused. Fails with amount 0 on an empty text, a lone
// sign or point, a part that is not plain digits, a value beyond 64 bits, or
// more decimals than any currency has (kMaxCurrencyMinorUnit).
bool TryParseMinorAmountText(const std::string& text, int32_t decimals, int64_t& amount);

// A package's money cell in the store's minor unit: read with the package's
// digits, then rescaled, so a package from a currency setting with other
// digits does not scale every price by a power of ten. An amount that the
// store's unit cannot hold exactly (1.25 into whole units) fails, and so
// does a store unit beyond kMaxCurrencyMinorUnit. A negative store unit
// means the package's digits are taken as they are.
bool TryReadImportMoney(const std::string& text, int32_t packageDigits, int32_t storeDigits, int64_t& amount);

}  // namespace varnel
