#pragma once
// Thin platform adapters that screens, controls and the card-terminal
// modules call in place of the Windows functions they were written against.
// None of them raises on its own; each reports what the wrapped call reports.
#include <cstdint>
#include <optional>
#include <string>

#include "core/TextFileCompat.h"

namespace varnel {

// A rectangle in pixels: Right and Bottom lie just outside it.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const TRect&) const = default;
};

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

constexpr TRect MakeRect(int left, int top, int width, int height) {
  return TRect{left, top, left + width, top + height};
}
// The intersection; an empty rectangle when they do not overlap.
TRect IntersectRects(const TRect& a, const TRect& b);

// a * b / c with a 64-bit intermediate, rounded half away from zero;
// -1 when c is 0 (as the Windows call answers).
int CompatMulDiv(int a, int b, int c);
bool CompatInflateRect(TRect& rect, int dx, int dy);
bool CompatOffsetRect(TRect& rect, int dx, int dy);
bool CompatPtInRect(const TRect& rect, const TPoint& point);

// Dynamic libraries (dlopen / dlsym / dlclose). The last error is the
// thread's errno after a failed file call, or 126 (module not found) / 127
// (procedure not found) after a failed load or lookup.
using TLibraryHandle = void*;
TLibraryHandle CompatLoadLibrary(const std::string& fileName);
void* CompatGetProcAddress(TLibraryHandle library, const std::string& name);
bool CompatFreeLibrary(TLibraryHandle library);
uint32_t CompatGetLastError();
// The loader's text for the last failed load or lookup of this thread.
std::string CompatLastLibraryError();

// Whether a file exists (symbolic links followed; folders are not files).
bool CompatFileExists(const std::string& path);

// The file's lines joined by the platform line break, each line ended by
// one. A missing or unreadable file throws std::runtime_error.
void ReadFileText(const std::string& fileName, std::optional<TTextEncoding> encoding, std::string& text);

}  // namespace varnel
