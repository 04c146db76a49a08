#pragma once
// Whole-file UTF-8 text I/O and the one CSV dialect of the program: comma
// separator, double-quote quoting with doubled quotes, no trimming.
#include <cstdint>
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

std::string CsvQuoteField(std::string_view field);
// One line without a line end.
std::string CsvJoinFields(const std::vector<std::string>& fields);
// Never fails: unbalanced quotes and ragged rows are accepted.
TCsvRows CsvParseText(std::string_view text);

}  // namespace varnel
