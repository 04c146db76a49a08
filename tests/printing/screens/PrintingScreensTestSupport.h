#pragma once
// Shared by the tests of the printing dialogs: a stored printer reached on
// a loopback TCP port, a sample receipt's preview text, and the fixture of their real-screen tests (a main
// window shown on the X server, the dialogs centred on it).
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "i18n/AppLanguage.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/PrinterProfileRepository.h"
#include "support/FakeClock.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/AppForm.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {

inline TPrinterProfile SaveTcpPrinter(const std::string& id, const std::string& role, const std::string& name,
                                      int port, bool enabled = true, int sortOrder = 0) {
  TPrinterProfile p;
  p.PrinterId = id;
  p.PrinterRole = role;
  p.ProfileCode = role == "receipt" ? "receipt_main" : "kitchen_" + id;
  p.DisplayName = name;
  p.ConnectionType = "tcp";
  p.ConnectionValue1 = "127.0.0.1";
  p.ConnectionValue2 = std::to_string(port);
  p.PaperWidthMm = 80;
  p.IsEnabled = enabled;
  p.SortOrder = sortOrder;
  TPrinterProfileRepository::Upsert(p);
  return p;
}

// A receipt as the builder mirrors it, with an order barcode and a QR code.
inline std::string SampleReceipt() {
  TAppEscPosBuilder b(42, "cp949");
  b.Initialize();
  b.SetAlign(1);
  b.WriteLine("Cafe Varnel");
  b.WriteLine("영  수  증");
  b.SetAlign(0);
  b.WriteSeparator(0);
  b.WriteItemRow("아메리카노", "2", "9,000", false);
  b.WriteItemRow("Croissant", "1", "3,500", false);
  b.WriteLeftRight("  + 버터 추가", "500");
  b.WriteSeparator(0);
  b.WriteLeftRight("Total Paid", "13,000");
  b.FeedLines(1);
  b.SetAlign(1);
  b.WriteBarcode("0042");
  b.WriteLine("0042");
  b.WriteQrCode("https://varnel.example/r/0042", 5);
  b.WriteLine("Thank you for your visit");
  b.FeedLines(3);
  return b.GetPreviewText();
}

// Lines of 42 columns, each ending in a "0" on the last column: one run of
// zeros, zeros between spaces, Korean words with spaces, a total row.
inline std::vector<std::string> FortyTwoColumnLines() {
  return {std::string(42, '0'),
          [] {
            std::string s;
            for (int i = 0; i < 21; ++i) s += " 0";
            return s;
          }(),
          "아메리카노 카페라떼 " + std::string(21, ' ') + "0",
          "가나다라마바사아자차카타파하가나다라마바 0",
          "Total" + std::string(32, ' ') + "8,000"};
}

// The rightmost dark pixel of each text band of the image (-1 for none);
// bands are lineHeight high from firstTop.
inline std::vector<int> RightInkEdges(const QImage& image, int firstTop, int lineHeight, int lines) {
  std::vector<int> edges;
  for (int i = 0; i < lines; ++i) {
    int right = -1;
    for (int y = firstTop + i * lineHeight; y < firstTop + (i + 1) * lineHeight && y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 128) right = std::max(right, x);
    edges.push_back(right);
  }
  return edges;
}

class PrintingRealScreenTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(OnRealXServer());
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    SetDesktopColor(kDesktopColor);
    main_ = std::make_unique<TAppForm>();
    main_->SetColor(0xF8FAFC);
    main_->setGeometry(0, 0, 1024, 768);
    main_->show();
    ASSERT_TRUE(WaitUntilShown(main_.get()));
    SetApplicationMainForm(main_.get());
  }
  void TearDown() override {
    SetApplicationMainForm(nullptr);
    main_.reset();
    FreeUiAssets();
    SetAppLang(TAppLang::Korean);
    SetAppClockSource(nullptr);
    UiDatabaseTest::TearDown();
  }
  TFakeClock clock_;
  std::unique_ptr<TAppForm> main_;
};

}  // namespace varnel::test
