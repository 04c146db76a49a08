#pragma once
// Reading a whole text file the way the toolkit's string list loads it.
#include <optional>
#include <string>

namespace varnel {

enum class TTextEncoding { Utf8, Utf16LE, Utf16BE };

// Loads the file's lines and returns them joined by CR LF, each line ended by
// one. With an encoding, only that encoding's byte-order mark is skipped;
// without one, a UTF-8 or UTF-16 mark picks the encoding and UTF-8 is assumed
// otherwise. A missing or unreadable file throws std::runtime_error.
void LoadTextFileWithEncoding(const std::string& fileName, std::optional<TTextEncoding> encoding,
                              std::string& text);

}  // namespace varnel
