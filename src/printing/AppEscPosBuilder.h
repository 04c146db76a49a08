#pragma once
// The byte stream of one print job for an ESC/POS receipt printer, and beside
// it a plain-text mirror of what is printed (the preview text). In text mode
// text goes out in the printer's code page with native commands; with the
// "raster" encoding the rows are recorded and sent as one picture.
#include <string>
#include <vector>

#include "printing/PrinterEncoding.h"
#include "printing/ReceiptRasterRenderer.h"

namespace varnel {

class TAppEscPosBuilder {
 public:
  TAppEscPosBuilder(int columns, const std::string& encodingCode);
  TAppEscPosBuilder(const TAppEscPosBuilder&) = delete;
  TAppEscPosBuilder& operator=(const TAppEscPosBuilder&) = delete;

  // Renders pending raster rows, then the whole stream so far.
  void GetBytes(TPrintBytes& bytes);
  TPrintBytes GetBytes();
  // Every preview line followed by CR LF.
  std::string GetPreviewText();
  static void DrawerPulseBytes(TPrintBytes& bytes);

  void Initialize();
  void SetAlign(int align);
  void SetBold(bool on);
  void SetTextSize(bool doubleWidth, bool doubleHeight);
  void FeedLines(int count);
  void FeedAndCut();

  void WriteLine(const std::string& text);
  void WriteLeftRight(const std::string& left, const std::string& right);
  void WriteItemRow(const std::string& name, const std::string& quantity, const std::string& amount,
                    bool nameOnOwnLine);
  void WriteSeparator(int width);
  void WriteBarcode(const std::string& data);
  void WriteQrCode(const std::string& text, int moduleSize);

  // Display columns of a UTF-8 text: 2 for wide East Asian characters, 0 for
  // control and combining characters, 1 for the rest.
  static int DisplayWidth(const std::string& text);
  // Appends the lines of the text wrapped at spaces to width columns; raises
  // "Receipt columns must be at least 2" below 2.
  static void WrapText(const std::string& text, int width, std::vector<std::string>& lines);
  static std::string PadRight(const std::string& text, int width, char fill = ' ');
  static std::string PadLeft(const std::string& text, int width, char fill = ' ');

  bool IsRasterMode() const { return raster_; }
  const TPrinterEncodingInfo& Encoding() const { return encoding_; }
  // 384 dots for 1 to 35 columns, else 512.
  int RasterWidthDots() const;
  // The wrap width: the columns (42 when unset), halved for double width, at least 2.
  int LineWidth() const;

 private:
  void Emit(std::initializer_list<uint8_t> bytes);
  void EmitBytes(const TPrintBytes& bytes);
  void WriteCurrent(const std::string& text);
  void MovePendingToPreview();
  void AddRow(uint8_t kind, const std::string& text, const std::string& text2 = {}, const std::string& text3 = {},
              int count = 0);
  void FlushRaster();
  std::string Fold(const std::string& text) const;

  TPrintBytes stream_;
  std::vector<std::string> preview_;
  std::string pending_;
  int columns_;
  int align_ = 0;
  bool bold_ = false;
  bool doubleWidth_ = false;
  bool doubleHeight_ = false;
  std::vector<TRasterReceiptOp> rows_;
  int rowCount_ = 0;
  TPrinterEncodingInfo encoding_;
  bool raster_;
};

}  // namespace varnel
