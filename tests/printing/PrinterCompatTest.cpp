// The spooler wrappers refuse unknown printers and closed handles.
#include <gtest/gtest.h>

#include "core/NetworkThreadGuard.h"
#include "printing/PrinterCompat.h"

namespace varnel {
namespace {

TEST(CompatPrinters, UnknownPrinterAndClosedHandlesRefuse) {
  // The wrappers themselves, as the printing worker calls them.
  const TPlayWorkerForTests worker;
  EXPECT_NO_THROW(CompatEnumPrinters());
  TPrinterHandle h = nullptr;
  EXPECT_FALSE(CompatOpenPrinter("varnel-no-such-printer", h));
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(CompatOpenPrinter("", h));
  uint32_t written = 7;
  EXPECT_FALSE(CompatWritePrinter(nullptr, "ab", 2, written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(CompatStartDocPrinter(nullptr, "receipt"), 0);
  EXPECT_FALSE(CompatEndDocPrinter(nullptr));
  EXPECT_FALSE(CompatClosePrinter(nullptr));
}

}  // namespace
}  // namespace varnel
