#pragma once
// Whole-file UTF-8 text I/O and the one CSV dialect of the program: comma
// separator, double-quote quoting with doubled quotes, no trimming.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

using TCsvRow = std::vector<std::string>;
using TCsvRows = std::vector<TCsvRow>;

bool HasUtf8Bom(std::string_view bytes);
// The file's text without a leading byte-order mark; line ends and any bytes
// that are not valid UTF-8 are returned as they stand. Throws
// std::runtime_error when the file cannot be opened or read.
std::string ReadUtf8TextFile(const std::string& fileName);
// Replaces the file with EF BB BF followed by the text, creating missing
// folders first. Throws std::runtime_error when it cannot be written.
void WriteUtf8BomTextFile(const std::string& fileName, std::string_view text);

// Why a file handed in from outside was not read.
enum class TTextFileRefusal : uint8_t { None, NotFound, NotRegularFile, TooLarge };
// ReadUtf8TextFile for a file someone else put there: opened without
// following a link, and only a regular file of at most maxBytes is read (a
// link, a folder, a pipe or a device is refused before a byte is read).
// Other failures throw as ReadUtf8TextFile does; text is set only on None.
TTextFileRefusal ReadOutsideUtf8TextFile(const std::string& fileName, size_t maxBytes, std::string& text);

std::string CsvQuoteField(std::string_view field);
// A cell a spreadsheet would run as a formula (it starts with "=", "+",
// "-", "\u2212", "@", a tab or a CR) gets a leading "'" so that it shows as
// text; so does a cell already in that guarded form, so that reading it
// back with CsvUnguardFormula gives exactly the cell again.
std::string CsvGuardFormula(std::string_view cell);
// The inverse: drops the "'" of a guarded cell; any other cell as it is.
std::string CsvUnguardFormula(std::string_view cell);
// One line without a line end.
std::string CsvJoinFields(const std::vector<std::string>& fields);
// Never fails: unbalanced quotes and ragged rows are accepted.
TCsvRows CsvParseText(std::string_view text);
// The rows of CsvParseText one at a time, keeping only the row being read:
// onRow may take the cells. A row of more than maxCells cells stops the read
// before it is kept: the result is false, and onRow has seen the rows above.
bool CsvForEachRow(std::string_view text, size_t maxCells, const std::function<void(TCsvRow&)>& onRow);

}  // namespace varnel
