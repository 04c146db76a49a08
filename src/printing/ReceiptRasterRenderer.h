#pragma once
// Recorded receipt rows drawn into one white picture and sent as ESC/POS
// raster bit-image bands (GS v 0), so that any script prints whatever
// character sets the printer has. Code 39 barcodes are drawn here in every mode.
#include <cstdint>
#include <string>
#include <vector>

#include "printing/PrinterEncoding.h"

namespace varnel {

// Row kinds of a raster document.
enum : uint8_t {
  rokText = 0,
  rokTwoColumns = 1,
  rokItemRow = 2,
  rokSeparator = 3,
  rokFeed = 4,
  rokCode39 = 5,
};

// One recorded row.
struct TRasterReceiptOp {
  uint8_t Kind = rokText;
  uint8_t Align = 0;  // 0 left, 1 centre, 2 right
  bool Bold = false;
  bool DoubleWidth = false;
  bool DoubleHeight = false;
  std::string Text;   // text line, left part, item name; barcode data
  std::string Text2;  // right part, quantity
  std::string Text3;  // amount
  int Count = 0;      // blank lines of a feed row
};

// Draws the first count rows into one picture widthDots wide and appends its
// raster bands to the stream; nothing for a count or width of 0 or less or
// without a stream.
void RenderRasterOps(const std::vector<TRasterReceiptOp>& rows, int count, TPrintBytes* stream, int widthDots);

// Whether a Code 39 symbol of the data lies on paper widthDots wide with its
// quiet zones. One that does not is printed as a text line instead: a clipped
// symbol scans wrongly or not at all.
bool Code39FitsRaster(const std::string& data, int widthDots);

}  // namespace varnel
