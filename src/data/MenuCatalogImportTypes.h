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

// Reads such a text back. "," counts as ".", blanks are ignored, digits past
// the currency's decimals are dropped (not rounded); with 0 decimals a point
// is refused. Fails with amount 0 on an empty text, a lone sign or point, a
// part that is not plain digits, or a value beyond 64 bits.
bool TryParseMinorAmountText(const std::string& text, int32_t decimals, int64_t& amount);

}  // namespace varnel
