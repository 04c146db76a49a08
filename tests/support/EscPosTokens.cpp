#include "support/EscPosTokens.h"

#include <cstdio>
#include <fstream>

#include "support/ExternalTools.h"

namespace varnel::test {

namespace {

bool IsTextByte(uint8_t b) { return b >= 0x20 || b == 0x09 || b == 0x0D; }

}  // namespace

std::vector<TEscPosToken> TokenizeEscPos(const std::vector<uint8_t>& b) {
  std::vector<TEscPosToken> out;
  size_t i = 0;
  const size_t n = b.size();
  auto take = [&](const char* name, size_t argCount) {
    TEscPosToken t;
    t.Name = name;
    for (size_t k = 0; k < argCount && i < n; ++k) t.Args.push_back(b[i++]);
    out.push_back(std::move(t));
  };
  while (i < n) {
    const uint8_t c = b[i];
    if (c == 0x1B && i + 1 < n) {
      const uint8_t f = b[i + 1];
      i += 2;
      switch (f) {
        case '@':
          take("ESC @", 0);
          break;
        case 't':
          take("ESC t", 1);
          break;
        case 'a':
          take("ESC a", 1);
          break;
        case 'E':
          take("ESC E", 1);
          break;
        case 'd':
          take("ESC d", 1);
          break;
        case 'i':
          take("ESC i", 0);
          break;
        case 'p':
          take("ESC p", 3);
          break;
        default: {
          TEscPosToken t;
          t.Name = "?";
          t.Args = {0x1B, f};
          out.push_back(t);
        }
      }
    } else if (c == 0x1D && i + 1 < n) {
      const uint8_t f = b[i + 1];
      if (f == '!') {
        i += 2;
        take("GS !", 1);
      } else if (f == '(' && i + 5 <= n && b[i + 2] == 'k') {
        const size_t len = b[i + 3] | (b[i + 4] << 8);
        i += 5;
        TEscPosToken t;
        t.Name = "GS ( k";
        const size_t end = std::min(n, i + len);
        // cn fn, and for "store data" one more parameter before the data.
        const size_t params = len >= 3 && i + 1 < n && b[i + 1] == 0x50 ? 3 : len;
        for (size_t k = 0; k < params && i < end; ++k) t.Args.push_back(b[i++]);
        t.Data.assign(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(end));
        i = end;
        out.push_back(std::move(t));
      } else if (f == 'v' && i + 8 <= n && b[i + 2] == '0') {
        TEscPosToken t;
        t.Name = "GS v 0";
        t.Args = {b[i + 3]};
        t.RasterWidthBytes = b[i + 4] | (b[i + 5] << 8);
        t.RasterRows = b[i + 6] | (b[i + 7] << 8);
        i += 8;
        const size_t size = static_cast<size_t>(t.RasterWidthBytes) * t.RasterRows;
        const size_t end = std::min(n, i + size);
        t.Data.assign(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(end));
        i = end;
        out.push_back(std::move(t));
      } else {
        TEscPosToken t;
        t.Name = "?";
        t.Args = {0x1D, f};
        i += 2;
        out.push_back(t);
      }
    } else if (c == 0x10 && i + 2 < n && b[i + 1] == 0x04) {
      i += 2;
      take("DLE EOT", 1);
    } else if (c == 0x0A) {
      ++i;
      take("LF", 0);
    } else if (IsTextByte(c)) {
      TEscPosToken t;
      t.Name = "TEXT";
      while (i < n && IsTextByte(b[i])) t.Data.push_back(b[i++]);
      out.push_back(std::move(t));
    } else {
      TEscPosToken t;
      t.Name = "?";
      t.Args = {c};
      ++i;
      out.push_back(t);
    }
  }
  return out;
}

std::string DescribeEscPos(const std::vector<TEscPosToken>& tokens) {
  std::string s;
  for (const auto& t : tokens) {
    s += t.Name;
    if (t.Name == "TEXT") {
      s += " '" + std::string(t.Data.begin(), t.Data.end()) + "'";
    } else if (t.Name == "GS v 0") {
      s += " " + std::to_string(t.RasterWidthBytes) + "x" + std::to_string(t.RasterRows);
    } else {
      for (uint8_t a : t.Args) s += " " + std::to_string(a);
      if (!t.Data.empty()) s += " [" + std::to_string(t.Data.size()) + " bytes]";
    }
    s += "\n";
  }
  return s;
}

std::string EscPosNames(const std::vector<TEscPosToken>& tokens) {
  std::string s;
  for (const auto& t : tokens) s += (s.empty() ? "" : "|") + t.Name;
  return s;
}

std::vector<uint8_t> EscPosText(const std::vector<TEscPosToken>& tokens) {
  std::vector<uint8_t> out;
  for (const auto& t : tokens)
    if (t.Name == "TEXT") out.insert(out.end(), t.Data.begin(), t.Data.end());
  return out;
}

TMonoPicture StackRasterBands(const std::vector<TEscPosToken>& tokens, bool onlyFirstImage) {
  TMonoPicture p;
  bool started = false;
  for (const auto& t : tokens) {
    if (t.Name != "GS v 0") {
      if (started && onlyFirstImage) break;
      continue;
    }
    started = true;
    const int width = t.RasterWidthBytes * 8;
    if (p.Width == 0) p.Width = width;
    for (int y = 0; y < t.RasterRows; ++y) {
      for (int x = 0; x < p.Width; ++x) {
        const size_t byte = static_cast<size_t>(y) * t.RasterWidthBytes + static_cast<size_t>(x / 8);
        const bool black = x < width && byte < t.Data.size() && (t.Data[byte] & (0x80 >> (x % 8)));
        p.Dots.push_back(black ? 1 : 0);
      }
    }
    p.Height += t.RasterRows;
  }
  return p;
}

void WritePbm(const TMonoPicture& picture, const std::string& path, int border) {
  const int w = picture.Width + 2 * border;
  const int h = picture.Height + 2 * border;
  std::ofstream f(path, std::ios::binary);
  f << "P4\n" << w << " " << h << "\n";
  const int rowBytes = (w + 7) / 8;
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
  for (int y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    const int py = y - border;
    for (int x = 0; x < w; ++x) {
      const int px = x - border;
      if (py >= 0 && py < picture.Height && px >= 0 && px < picture.Width && picture.Black(px, py))
        row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    f.write(reinterpret_cast<const char*>(row.data()), rowBytes);
  }
}

std::string ZbarDecode(const std::string& path) {
  const std::string zbar = FindProgram("zbarimg");
  if (zbar.empty()) return "<zbarimg missing>";
  auto r = RunTool({zbar, "--quiet", "--nodbus", path}, 30000);
  std::string out = r.StdOut;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace varnel::test
