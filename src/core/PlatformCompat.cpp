/*
 * Reproduces a handful of Windows calls on top of POSIX: rectangle arithmetic, dynamic libraries,
 * a file test and text loading. Failed loads, lookups and file tests leave a code in per-thread
 * storage, so threads do not overwrite each other's errors. Success does not reset that code; read
 * it only after a failure.
 */
#include "core/PlatformCompat.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace varnel {

namespace {

thread_local uint32_t tLastError = 0;
thread_local std::string tLastLibraryError;

constexpr uint32_t kErrorModNotFound = 126;
constexpr uint32_t kErrorProcNotFound = 127;

void RememberLoaderError(uint32_t code) {
  tLastError = code;
  // dlerror hands out its text once and then clears it, so it is copied at once; it may also be
  // null.
  const char* why = dlerror();
  tLastLibraryError = why ? why : "";
}

}  // namespace

TRect IntersectRects(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  // Rectangles that miss each other would give crossed edges; all such results become the zero
  // rectangle.
  if (r.IsEmpty()) return TRect{};
  return r;
}

int CompatMulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t num = static_cast<int64_t>(a) * b;
  int64_t den = c;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // Half the divisor is added to the magnitude: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
  // A quotient beyond 32 bits answers -1, which can also be a genuine result.
  int64_t q = (num >= 0) ? (num + den / 2) / den : -((-num + den / 2) / den);
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

// Negative amounts shrink the rectangle; shrinking too far crosses the edges, which IsEmpty
// reports.
bool CompatInflateRect(TRect& rect, int dx, int dy) {
  rect.Left -= dx;
  rect.Right += dx;
  rect.Top -= dy;
  rect.Bottom += dy;
  return true;
}

bool CompatOffsetRect(TRect& rect, int dx, int dy) {
  rect.Left += dx;
  rect.Right += dx;
  rect.Top += dy;
  rect.Bottom += dy;
  return true;
}

bool CompatPtInRect(const TRect& rect, const TPoint& p) {
  return p.X >= rect.Left && p.X < rect.Right && p.Y >= rect.Top && p.Y < rect.Bottom;
}

TLibraryHandle CompatLoadLibrary(const std::string& fileName) {
  if (fileName.empty()) {
    tLastError = kErrorModNotFound;
    tLastLibraryError = "empty library name";
    return nullptr;
  }
  // Clears any older loader message, so that the text remembered below belongs to this call.
  dlerror();
  // RTLD_NOW makes unresolved functions fail here rather than at their first call.
  void* h = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) RememberLoaderError(kErrorModNotFound);
  return h;
}

void* CompatGetProcAddress(TLibraryHandle library, const std::string& name) {
  if (!library) {
    tLastError = kErrorModNotFound;
    tLastLibraryError = "no library";
    return nullptr;
  }
  dlerror();
  void* p = dlsym(library, name.c_str());
  if (!p) RememberLoaderError(kErrorProcNotFound);
  return p;
}

bool CompatFreeLibrary(TLibraryHandle library) {
  if (!library) return false;
  return dlclose(library) == 0;
}

uint32_t CompatGetLastError() { return tLastError; }

std::string CompatLastLibraryError() { return tLastLibraryError; }

bool CompatFileExists(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    tLastError = static_cast<uint32_t>(errno);
    return false;
  }
  return !S_ISDIR(st.st_mode);
}

void ReadFileText(const std::string& fileName, std::optional<TTextEncoding> encoding, std::string& text) {
  std::string crlf;
  LoadTextFileWithEncoding(fileName, encoding, crlf);
  text.clear();
  text.reserve(crlf.size());
  for (size_t i = 0; i < crlf.size(); ++i) {
    // Drops "\r" only before "\n": "a\r\nb\r\n" becomes "a\nb\n", and a lone "\r" stays.
    if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') continue;
    text.push_back(crlf[i]);
  }
}

}  // namespace varnel
