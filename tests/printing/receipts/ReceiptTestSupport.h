#pragma once
// Reading a printed receipt back as a person reads the paper: the ESC/POS
// stream tokenised, its text runs decoded from CP949 by the iconv program,
// one line per line feed, with a marker where a picture (a barcode band) or
// a QR code is printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppQrCode.h"
#include "core/StrUtils.h"
#include "printing/PrinterEncoding.h"
#include "support/EscPosTokens.h"
#include "support/ExternalTools.h"
#include "support/QrImage.h"
#include "support/TestEnv.h"

namespace varnel::test {

inline std::string DecodeCp949(const std::string& bytes) {
  const std::string iconv = FindProgram("iconv");
  EXPECT_FALSE(iconv.empty()) << "iconv is needed";
  TTempDir dir;
  WriteFileBytes(dir.File("in"), bytes);
  auto r = RunTool({iconv, "-f", "CP949", "-t", "UTF-8", dir.File("in")});
  EXPECT_EQ(r.ExitCode, 0);
  return r.StdOut;
}

// The printed lines, right blanks trimmed; "[PICTURE]" for raster bands and
// "[QR]" for a QR symbol.
inline std::string PrintedText(const std::vector<uint8_t>& bytes) {
  std::string raw;
  bool lastWasPicture = false;
  for (const TEscPosToken& t : TokenizeEscPos(bytes)) {
    if (t.Name == "TEXT") {
      raw.append(t.Data.begin(), t.Data.end());
      lastWasPicture = false;
    } else if (t.Name == "LF") {
      raw += "\n";
      lastWasPicture = false;
    } else if (t.Name == "GS v 0") {
      if (!lastWasPicture) raw += "[PICTURE]\n";
      lastWasPicture = true;
    } else if (t.Name == "GS ( k" && t.Args.size() >= 2 && t.Args[1] == 0x51) {
      raw += "[QR]";
    }
  }
  std::string out;
  for (const std::string& line : SplitString(DecodeCp949(raw), '\n')) {
    size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ') --end;
    out += line.substr(0, end) + "\n";
  }
  return out;
}

// The data of the stream's QR symbols (what the printer is asked to draw).
inline std::vector<std::string> QrPayloads(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> out;
  for (const TEscPosToken& t : TokenizeEscPos(bytes))
    if (t.Name == "GS ( k" && t.Args.size() >= 2 && t.Args[1] == 0x50) out.emplace_back(t.Data.begin(), t.Data.end());
  return out;
}

// The symbol the printer draws from that data, read back by zbarimg.
inline std::string ZbarReadQr(const std::string& payload) {
  TAppQrCode qr;
  if (!EncodeQrText(payload, qr, -1)) return "<no symbol>";
  TTempDir dir;
  WriteFileBytes(dir.File("qr.pgm"), RenderQrPgm(qr, 4));
  const std::string zbarimg = FindProgram("zbarimg");
  EXPECT_FALSE(zbarimg.empty()) << "zbarimg (zbar-tools) is needed";
  auto r = RunTool({zbarimg, "--quiet", "--raw", "-Sbinary", dir.File("qr.pgm")});
  std::string text = r.StdOut;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

inline TPrintBytes ToBytes(const std::string& s) { return TPrintBytes(s.begin(), s.end()); }

}  // namespace varnel::test
