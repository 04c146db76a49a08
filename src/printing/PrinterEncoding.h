#pragma once
// The text encodings a receipt or kitchen printer can be set to, and the
// conversion of UTF-8 text into a printer's single-byte code page, folding
// what the code page lacks into ASCII look-alikes.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

// A print job's bytes.
using TPrintBytes = std::vector<uint8_t>;

struct TPrinterEncodingInfo {
  std::string Code;             // stored in printer profiles
  int CodePage = 949;           // the code page text converts to
  int EscPosTable = -1;         // ESC t n; -1 sends no ESC t
  bool FoldToCodePage = false;  // fold and convert with CodePage, else the Korean encoder
};

int PrinterEncodingCount();
// Entry 0..5; any other index gives entry 0 ("cp949").
TPrinterEncodingInfo GetPrinterEncoding(int index);
// The entry whose code equals the trimmed code, ASCII case-insensitively; entry 0 when none does.
TPrinterEncodingInfo FindPrinterEncoding(const std::string& code);

// The text with every character the code page lacks folded or replaced by "?";
// unchanged when the entry does not fold.
std::string FoldTextForCodePage(const TPrinterEncodingInfo& info, const std::string& text);
// The text's bytes in the entry's code page; a character it cannot hold becomes "?".
TPrintBytes EncodeTextForCodePage(const TPrinterEncodingInfo& info, const std::string& text);
// The same for a code page by number (949 for the builder's Korean encoder).
TPrintBytes EncodeTextForCodePageNumber(int codePage, const std::string& text);

}  // namespace varnel
