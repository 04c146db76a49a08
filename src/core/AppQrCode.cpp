#include "core/AppQrCode.h"

#include <algorithm>
#include <cstdlib>

namespace varnel {

namespace {

// Level M: error-correction codewords per block and number of blocks, by version.
constexpr int kEccPerBlock[41] = {0,  10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22,
                                  24, 24, 28, 28, 26, 26, 26, 26, 28, 28, 28, 28, 28, 28,
                                  28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28};
constexpr int kEccBlocks[41] = {0,  1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,
                                9,  10, 10, 11, 13, 14, 16, 17, 17, 18, 20, 21, 23, 25,
                                26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49};

struct TBitList {
  std::vector<uint8_t> Bits;
  int Count = 0;

  void Append(uint32_t value, int n) {
    if (Count + n > static_cast<int>(Bits.size())) Bits.resize(static_cast<size_t>((Count + n) * 2 + 64));
    for (int i = n - 1; i >= 0; --i) Bits[static_cast<size_t>(Count++)] = static_cast<uint8_t>((value >> i) & 1);
  }
};

struct TQrBuilder {
  int Version = 0;
  int Size = 0;
  std::vector<uint8_t> Modules;
  std::vector<uint8_t> IsFunction;

  uint8_t Get(int x, int y) const { return Modules[static_cast<size_t>(y * Size + x)]; }
  void SetFunction(int x, int y, bool dark) {
    Modules[static_cast<size_t>(y * Size + x)] = dark ? 1 : 0;
    IsFunction[static_cast<size_t>(y * Size + x)] = 1;
  }
};

int RawDataModules(int v) {
  int result = (16 * v + 128) * v + 64;
  if (v >= 2) {
    int a = v / 7 + 2;
    result -= (25 * a - 10) * a - 55;
    if (v >= 7) result -= 36;
  }
  return result;
}

int TotalCodewords(int v) { return RawDataModules(v) / 8; }

int DataCodewords(int v) { return TotalCodewords(v) - kEccPerBlock[v] * kEccBlocks[v]; }

int CountFieldBits(int v) { return v <= 9 ? 8 : 16; }

uint8_t GfMultiply(uint8_t x, uint8_t y) {
  int z = 0;
  for (int i = 7; i >= 0; --i) {
    z = (z << 1) ^ ((z >> 7) * 0x11D);
    z ^= ((y >> i) & 1) * x;
  }
  return static_cast<uint8_t>(z);
}

// Coefficients of (x - a^0)...(x - a^(degree-1)), highest first, the leading 1 left out.
std::vector<uint8_t> RsGenerator(int degree) {
  std::vector<uint8_t> result(static_cast<size_t>(degree), 0);
  result.back() = 1;
  uint8_t root = 1;
  for (int i = 0; i < degree; ++i) {
    for (size_t j = 0; j < result.size(); ++j) {
      result[j] = GfMultiply(result[j], root);
      if (j + 1 < result.size()) result[j] ^= result[j + 1];
    }
    root = GfMultiply(root, 2);
  }
  return result;
}

std::vector<uint8_t> RsRemainder(const uint8_t* data, size_t len, const std::vector<uint8_t>& gen) {
  std::vector<uint8_t> result(gen.size(), 0);
  for (size_t k = 0; k < len; ++k) {
    uint8_t factor = data[k] ^ result[0];
    for (size_t i = 0; i + 1 < result.size(); ++i) result[i] = result[i + 1];
    result.back() = 0;
    for (size_t i = 0; i < result.size(); ++i) result[i] ^= GfMultiply(gen[i], factor);
  }
  return result;
}

std::vector<uint8_t> AddEccAndInterleave(const std::vector<uint8_t>& data, int v) {
  const int blocks = kEccBlocks[v];
  const int ecc = kEccPerBlock[v];
  const int total = TotalCodewords(v);
  const int shortBlocks = blocks - total % blocks;
  const int shortLen = total / blocks;  // data plus ecc of a short block
  const auto gen = RsGenerator(ecc);
  std::vector<std::vector<uint8_t>> all;
  size_t k = 0;
  for (int i = 0; i < blocks; ++i) {
    size_t dataLen = static_cast<size_t>(shortLen - ecc + (i < shortBlocks ? 0 : 1));
    std::vector<uint8_t> block(data.begin() + static_cast<long>(k), data.begin() + static_cast<long>(k + dataLen));
    k += dataLen;
    auto rem = RsRemainder(block.data(), block.size(), gen);
    // Short blocks get a placeholder at the long blocks' last data position.
    if (i < shortBlocks) block.push_back(0);
    block.insert(block.end(), rem.begin(), rem.end());
    all.push_back(std::move(block));
  }
  std::vector<uint8_t> result;
  result.reserve(static_cast<size_t>(total));
  for (size_t i = 0; i < all[0].size(); ++i) {
    for (int j = 0; j < blocks; ++j) {
      if (i != static_cast<size_t>(shortLen - ecc) || j >= shortBlocks) result.push_back(all[static_cast<size_t>(j)][i]);
    }
  }
  return result;
}

std::vector<int> AlignmentPositions(int v) {
  if (v == 1) return {};
  int a = v / 7 + 2;
  int size = v * 4 + 17;
  int step = (v == 32) ? 26 : (v * 4 + a * 2 + 1) / (a * 2 - 2) * 2;
  std::vector<int> result(static_cast<size_t>(a));
  result[0] = 6;
  int pos = size - 7;
  for (int i = a - 1; i >= 1; --i, pos -= step) result[static_cast<size_t>(i)] = pos;
  return result;
}

void DrawFinder(TQrBuilder& b, int cx, int cy) {
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      int x = cx + dx, y = cy + dy;
      if (x < 0 || x >= b.Size || y < 0 || y >= b.Size) continue;
      int dist = std::max(std::abs(dx), std::abs(dy));
      b.SetFunction(x, y, dist != 2 && dist != 4);
    }
  }
}

void DrawAlignment(TQrBuilder& b, int cx, int cy) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) b.SetFunction(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
}

void DrawFormat(TQrBuilder& b, int mask) {
  const int data = (0 << 3) | mask;  // level M is 00
  int rem = data;
  for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
  const int bits = ((data << 10) | rem) ^ 0x5412;
  auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
  for (int i = 0; i <= 5; ++i) b.SetFunction(8, i, bit(i));
  b.SetFunction(8, 7, bit(6));
  b.SetFunction(8, 8, bit(7));
  b.SetFunction(7, 8, bit(8));
  for (int i = 9; i < 15; ++i) b.SetFunction(14 - i, 8, bit(i));
  for (int i = 0; i < 8; ++i) b.SetFunction(b.Size - 1 - i, 8, bit(i));
  for (int i = 8; i < 15; ++i) b.SetFunction(8, b.Size - 15 + i, bit(i));
  b.SetFunction(8, b.Size - 8, true);
}

void DrawVersion(TQrBuilder& b) {
  if (b.Version < 7) return;
  int rem = b.Version;
  for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
  const int bits = (b.Version << 12) | rem;
  for (int i = 0; i < 18; ++i) {
    bool dark = ((bits >> i) & 1) != 0;
    int a = b.Size - 11 + i % 3;
    int c = i / 3;
    b.SetFunction(a, c, dark);
    b.SetFunction(c, a, dark);
  }
}

void DrawFunctionPatterns(TQrBuilder& b) {
  for (int i = 0; i < b.Size; ++i) {
    b.SetFunction(6, i, i % 2 == 0);
    b.SetFunction(i, 6, i % 2 == 0);
  }
  DrawFinder(b, 3, 3);
  DrawFinder(b, b.Size - 4, 3);
  DrawFinder(b, 3, b.Size - 4);
  const auto pos = AlignmentPositions(b.Version);
  const size_t n = pos.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      // The three corners that meet the finder patterns.
      if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
      DrawAlignment(b, pos[i], pos[j]);
    }
  }
  DrawFormat(b, 0);
  DrawVersion(b);
}

void PlaceCodewords(TQrBuilder& b, const std::vector<uint8_t>& codewords) {
  const size_t totalBits = codewords.size() * 8;
  size_t i = 0;
  for (int right = b.Size - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    const bool upward = ((right + 1) & 2) == 0;
    for (int vert = 0; vert < b.Size; ++vert) {
      const int y = upward ? b.Size - 1 - vert : vert;
      for (int j = 0; j < 2; ++j) {
        const int x = right - j;
        const size_t idx = static_cast<size_t>(y * b.Size + x);
        if (b.IsFunction[idx] || i >= totalBits) continue;
        b.Modules[idx] = (codewords[i >> 3] >> (7 - (i & 7))) & 1;
        ++i;
      }
    }
  }
}

bool MaskCondition(int mask, int i, int j) {  // i row, j column
  switch (mask) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
  }
}

void ApplyMask(TQrBuilder& b, int mask) {
  for (int y = 0; y < b.Size; ++y) {
    for (int x = 0; x < b.Size; ++x) {
      const size_t idx = static_cast<size_t>(y * b.Size + x);
      if (!b.IsFunction[idx] && MaskCondition(mask, y, x)) b.Modules[idx] ^= 1;
    }
  }
}

// Newest run first; the first run of a line is lengthened by the light area outside.
void AddRunHistory(int runLength, int history[7], int size) {
  if (history[0] == 0) runLength += size;
  for (int i = 6; i > 0; --i) history[i] = history[i - 1];
  history[0] = runLength;
}

int CountFinderLike(const int h[7]) {
  const int n = h[1];
  const bool core = n > 0 && h[2] == n && h[3] == n * 3 && h[4] == n && h[5] == n;
  return (core && h[0] >= n * 4 && h[6] >= n ? 1 : 0) + (core && h[6] >= n * 4 && h[0] >= n ? 1 : 0);
}

int TerminateAndCount(bool runDark, int runLength, int history[7], int size) {
  if (runDark) {
    AddRunHistory(runLength, history, size);
    runLength = 0;
  }
  runLength += size;
  AddRunHistory(runLength, history, size);
  return CountFinderLike(history);
}

int Penalty(const uint8_t* m, int size) {
  int result = 0;
  for (int pass = 0; pass < 2; ++pass) {  // rows, then columns
    for (int a = 0; a < size; ++a) {
      bool runDark = false;
      int run = 0;
      int history[7] = {0, 0, 0, 0, 0, 0, 0};
      for (int b = 0; b < size; ++b) {
        const bool dark = (pass == 0 ? m[a * size + b] : m[b * size + a]) != 0;
        if (dark == runDark) {
          ++run;
          if (run == 5)
            result += 3;
          else if (run > 5)
            ++result;
        } else {
          AddRunHistory(run, history, size);
          if (!runDark) result += CountFinderLike(history) * 40;
          runDark = dark;
          run = 1;
        }
      }
      result += TerminateAndCount(runDark, run, history, size) * 40;
    }
  }
  for (int y = 0; y + 1 < size; ++y) {
    for (int x = 0; x + 1 < size; ++x) {
      const uint8_t c = m[y * size + x];
      if (c == m[y * size + x + 1] && c == m[(y + 1) * size + x] && c == m[(y + 1) * size + x + 1]) result += 3;
    }
  }
  long dark = 0;
  const long total = static_cast<long>(size) * size;
  for (long i = 0; i < total; ++i) dark += m[i];
  const long k = (std::labs(dark * 20 - total * 10) + total - 1) / total - 1;
  result += static_cast<int>(k * 10);
  return result;
}

}  // namespace

bool EncodeQrBytes(const std::vector<uint8_t>& data, TAppQrCode& qr, int mask) {
  qr = TAppQrCode{};
  const size_t n = data.size();
  if (n == 0 || n > static_cast<size_t>(QrMaxPayloadBytes)) return false;
  int version = 0;
  for (int v = 1; v <= 40; ++v) {
    if (4 + CountFieldBits(v) + 8 * static_cast<long>(n) <= 8L * DataCodewords(v)) {
      version = v;
      break;
    }
  }
  if (version == 0) return false;

  const int capacityBits = DataCodewords(version) * 8;
  TBitList bits;
  bits.Append(0x4, 4);
  bits.Append(static_cast<uint32_t>(n), CountFieldBits(version));
  for (uint8_t byte : data) bits.Append(byte, 8);
  bits.Append(0, std::min(4, capacityBits - bits.Count));
  bits.Append(0, (8 - bits.Count % 8) % 8);
  for (uint8_t pad = 0xEC; bits.Count < capacityBits; pad ^= 0xEC ^ 0x11) bits.Append(pad, 8);

  std::vector<uint8_t> dataCodewords(static_cast<size_t>(bits.Count / 8), 0);
  for (int i = 0; i < bits.Count; ++i)
    dataCodewords[static_cast<size_t>(i >> 3)] |= static_cast<uint8_t>(bits.Bits[static_cast<size_t>(i)] << (7 - (i & 7)));

  TQrBuilder b;
  b.Version = version;
  b.Size = version * 4 + 17;
  b.Modules.assign(static_cast<size_t>(b.Size * b.Size), 0);
  b.IsFunction.assign(b.Modules.size(), 0);
  DrawFunctionPatterns(b);
  PlaceCodewords(b, AddEccAndInterleave(dataCodewords, version));

  if (mask < 0 || mask > 7) {
    int best = -1;
    int bestScore = 0;
    for (int m = 0; m < 8; ++m) {
      ApplyMask(b, m);
      DrawFormat(b, m);
      const int score = Penalty(b.Modules.data(), b.Size);
      if (best < 0 || score < bestScore) {
        best = m;
        bestScore = score;
      }
      ApplyMask(b, m);
    }
    mask = best;
  }
  ApplyMask(b, mask);
  DrawFormat(b, mask);

  qr.Version = b.Version;
  qr.Size = b.Size;
  qr.Mask = mask;
  qr.Modules = std::move(b.Modules);
  return true;
}

bool EncodeQrText(const std::string& text, TAppQrCode& qr, int mask) {
  return EncodeQrBytes(std::vector<uint8_t>(text.begin(), text.end()), qr, mask);
}

bool QrModuleDark(const TAppQrCode& qr, int x, int y) {
  if (qr.Size <= 0 || qr.Modules.size() != static_cast<size_t>(qr.Size) * static_cast<size_t>(qr.Size)) return false;
  if (x < 0 || y < 0 || x >= qr.Size || y >= qr.Size) return false;
  return qr.Modules[static_cast<size_t>(y * qr.Size + x)] != 0;
}

int QrPenaltyScore(const TAppQrCode& qr) {
  if (qr.Size <= 0 || qr.Modules.size() != static_cast<size_t>(qr.Size) * static_cast<size_t>(qr.Size)) return -1;
  return Penalty(qr.Modules.data(), qr.Size);
}

}  // namespace varnel
