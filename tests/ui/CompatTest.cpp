// The compatibility layer: platform wrappers, margins, alignment and anchors,
// posted messages, the provider seams and the safe URL opener.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "UiTestSupport.h"
#include "support/FakeScreens.h"
#include "support/ScriptedMessageDialogs.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "ui/PlatformCompat.h"
#include "ui/PlatformSeams.h"
#include "ui/PrinterCompat.h"

namespace varnel {
namespace {

class CompatControlTest : public test::UiTest {};

TEST(CompatMulDiv, RoundsHalfAwayFromZeroWithWideIntermediate) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {10, 3, 4, 8},     {-10, 3, 4, -8},   {7, 120, 96, 9},        {16, 144, 96, 24},
      {4, 144, 96, 6},   {5, 1, 0, -1},     {65536, 65536, 65536, 65536},
      {1024, 144, 96, 1536}, {3, 1, 2, 2},  {-3, 1, 2, -2},         {3, 1, -2, -2},
  };
  for (const auto& c : cases) EXPECT_EQ(CompatMulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(CompatRects, InflateOffsetAndHitTestLikeWindows) {
  TRect r{10, 20, 30, 40};
  CompatInflateRect(r, 2, 3);
  EXPECT_EQ(r, (TRect{8, 17, 32, 43}));
  CompatOffsetRect(r, -8, -17);
  EXPECT_EQ(r, (TRect{0, 0, 24, 26}));
  EXPECT_TRUE(CompatPtInRect(r, {0, 0}));
  EXPECT_TRUE(CompatPtInRect(r, {23, 25}));
  EXPECT_FALSE(CompatPtInRect(r, {24, 10}));  // right edge lies outside
  EXPECT_FALSE(CompatPtInRect(r, {10, 26}));
  EXPECT_EQ(IntersectRects({0, 0, 10, 10}, {5, 5, 20, 20}), (TRect{5, 5, 10, 10}));
  EXPECT_TRUE(IntersectRects({0, 0, 10, 10}, {10, 0, 20, 10}).IsEmpty());
}

TEST(CompatLibraries, LoadLookUpAndReportFailures) {
  TLibraryHandle m = CompatLoadLibrary("libm.so.6");
  ASSERT_NE(m, nullptr) << CompatLastLibraryError();
  auto* cosine = reinterpret_cast<double (*)(double)>(CompatGetProcAddress(m, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(CompatGetProcAddress(m, "no_such_function_here"), nullptr);
  EXPECT_EQ(CompatGetLastError(), 127u);
  EXPECT_TRUE(CompatFreeLibrary(m));

  EXPECT_EQ(CompatLoadLibrary("/nowhere/libKCP.so"), nullptr);
  EXPECT_EQ(CompatGetLastError(), 126u);
  EXPECT_FALSE(CompatLastLibraryError().empty());
  EXPECT_EQ(CompatLoadLibrary(""), nullptr);
  EXPECT_FALSE(CompatFreeLibrary(nullptr));
}

TEST(CompatFiles, FileExistsFollowsLinksAndSkipsFolders) {
  test::TTempDir dir;
  std::string file = dir.File("a.txt");
  std::ofstream(file) << "x";
  std::filesystem::create_symlink(file, dir.File("link.txt"));
  std::filesystem::create_symlink(dir.File("gone.txt"), dir.File("dangling.txt"));
  EXPECT_TRUE(CompatFileExists(file));
  EXPECT_TRUE(CompatFileExists(dir.File("link.txt")));
  EXPECT_FALSE(CompatFileExists(dir.File("dangling.txt")));
  EXPECT_FALSE(CompatFileExists(dir.Path()));
  EXPECT_FALSE(CompatFileExists(dir.File("missing.txt")));
  EXPECT_FALSE(CompatFileExists(""));
}

TEST(CompatFiles, ReadFileTextJoinsLinesWithLineFeeds) {
  test::TTempDir dir;
  std::string file = dir.File("script.sql");
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF" "CREATE TABLE a;\r\n-- 한국어\r\nSELECT 1;";
  std::string text;
  ReadFileText(file, std::nullopt, text);
  EXPECT_EQ(text, "CREATE TABLE a;\n-- 한국어\nSELECT 1;\n");
  EXPECT_THROW(ReadFileText(dir.File("missing.sql"), std::nullopt, text), std::runtime_error);
}

TEST(CompatPrinters, UnknownPrinterAndClosedHandlesRefuse) {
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

TEST(CompatUrls, OnlyHttpAndHttpsAddressesAreOpened) {
  test::TRecordingOpener opener;
  struct Case {
    const char* url;
    bool opens;
    const char* passed;
  } cases[] = {
      {"  https://office.varnel.ai/help  ", true, "https://office.varnel.ai/help"},
      {"http://127.0.0.1:8080/x?y=1", true, "http://127.0.0.1:8080/x?y=1"},
      {"HTTPS://Example.com", true, "HTTPS://Example.com"},
      {"https://[::1]:9/", true, "https://[::1]:9/"},
      {"", false, nullptr},
      {"   ", false, nullptr},
      {"file:///etc/passwd", false, nullptr},
      {"javascript:alert(1)", false, nullptr},
      {"ftp://example.com/a", false, nullptr},
      {"/usr/bin/xterm", false, nullptr},
      {"//example.com", false, nullptr},
      {"https://", false, nullptr},
      {"https://:443/", false, nullptr},
      {"https://user@/path", false, nullptr},
      {"https://exa mple.com", false, nullptr},
      {"https://example.com/\n--option", false, nullptr},
      {"httpsx://example.com", false, nullptr},
  };
  for (const auto& c : cases) {
    size_t before = opener.Urls.size();
    EXPECT_EQ(OpenUrlInBrowser(c.url), c.opens) << c.url;
    if (c.opens) {
      ASSERT_EQ(opener.Urls.size(), before + 1) << c.url;
      EXPECT_EQ(opener.Urls.back(), c.passed);
    } else {
      EXPECT_EQ(opener.Urls.size(), before) << c.url;
    }
  }
  opener.Answer = false;
  EXPECT_FALSE(OpenUrlInBrowser("https://office.varnel.ai"));
}

TEST(CompatUrls, FolderOpensWithoutTrailingDelimiter) {
  test::TRecordingOpener opener;
  OpenFolderInShell("/tmp/varnel/");
  OpenFolderInShell("/");
  OpenFolderInShell("");
  ASSERT_EQ(opener.Folders.size(), 1u);
  EXPECT_EQ(opener.Folders[0], "/tmp/varnel");
}

TEST(CompatFolders, PickFolderCreatesTheStartAndAnswersAbsolute) {
  test::TTempDir dir;
  test::TScriptedFileChooser chooser;
  std::string start = dir.File("exports/2024");
  std::string folder = "stale";
  EXPECT_FALSE(PickFolder("내보낼 폴더", start, folder));
  EXPECT_TRUE(std::filesystem::is_directory(start));
  EXPECT_EQ(folder, "");
  EXPECT_EQ(chooser.AskedCaption, "내보낼 폴더");
  EXPECT_EQ(chooser.AskedFolder, start);

  chooser.AnswerFolder = dir.File("exports/../exports/2024");
  ASSERT_TRUE(PickFolder("x", start, folder));
  EXPECT_EQ(folder, start + "/");

  int created = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) created += e.is_directory();
  chooser.AnswerFolder.clear();
  EXPECT_FALSE(PickFolder("x", "", folder));
  int after = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) after += e.is_directory();
  EXPECT_EQ(created, after);
  EXPECT_EQ(chooser.AskedFolder, "");
}

TEST_F(CompatControlTest, MarginsAreOnePerControlAndFreedWithIt) {
  auto* control = new QWidget;
  EXPECT_EQ(FindMargins(control), nullptr);
  TMargins* m = GetMargins(control);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMargins(control), m);
  EXPECT_FALSE(m->AlignWithMargins());
  SetAlignWithMargins(control, true);
  EXPECT_TRUE(m->AlignWithMargins());
  m->SetBounds(1, 2, 3, 4);
  m->SetSide(2, 30);
  m->SetSide(-1, 99);
  m->SetSide(4, 99);
  EXPECT_EQ(m->Right, 30);
  EXPECT_EQ(m->Side(3), 4);
  auto* other = new QWidget;
  m->AssignTo(*GetMargins(other));
  EXPECT_EQ(GetMargins(other)->Left, 1);
  EXPECT_EQ(GetMargins(other)->Right, 30);
  QPointer<TMargins> alive(m);
  delete control;
  EXPECT_TRUE(alive.isNull());
  delete other;
}

TEST_F(CompatControlTest, AlignedChildrenFillEdgesAndAnchoredOnesFollow) {
  QWidget parent;
  parent.resize(400, 300);
  parent.show();
  auto* top = new QWidget(&parent);
  top->resize(10, 52);
  SetAlign(top, TAlign::Top);
  auto* bottom = new QWidget(&parent);
  bottom->resize(10, 40);
  SetAlign(bottom, TAlign::Bottom);
  SetBorderSpacing(bottom, {4, 2, 4, 6});
  auto* hiddenTop = new QWidget(&parent);
  hiddenTop->resize(10, 30);
  hiddenTop->hide();
  SetAlign(hiddenTop, TAlign::Top);
  auto* client = new QWidget(&parent);
  SetAlign(client, TAlign::Client);
  auto* okButton = new QWidget(&parent);
  SetControlBounds(okButton, 300, 200, 80, 30);
  SetAnchors(okButton, akRight | akBottom);
  auto* field = new QWidget(&parent);
  SetControlBounds(field, 24, 60, 352, 30);
  SetAnchors(field, akLeft | akTop | akRight);

  EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 52));
  EXPECT_EQ(bottom->geometry(), QRect(4, 300 - 6 - 40, 392, 40));
  EXPECT_EQ(client->geometry(), QRect(0, 52, 400, 300 - 52 - 48));

  parent.resize(600, 500);
  test::Pump();  // a window's new size arrives through the event queue
  EXPECT_EQ(top->geometry(), QRect(0, 0, 600, 52));
  EXPECT_EQ(bottom->geometry(), QRect(4, 500 - 6 - 40, 592, 40));
  EXPECT_EQ(client->geometry(), QRect(0, 52, 600, 500 - 52 - 48));
  EXPECT_EQ(okButton->geometry(), QRect(500, 400, 80, 30));
  EXPECT_EQ(field->geometry(), QRect(24, 60, 552, 30));

  hiddenTop->show();
  test::Pump();
  EXPECT_EQ(hiddenTop->geometry(), QRect(0, 52, 600, 30));
  EXPECT_EQ(client->geometry().top(), 82);

  // Moving an anchored control by hand re-bases its distances.
  okButton->show();
  okButton->move(400, 300);
  parent.resize(700, 500);
  test::Pump();
  EXPECT_EQ(okButton->geometry(), QRect(500, 300, 80, 30));
}

TEST_F(CompatControlTest, ReparentedControlsStayVisibleUnlessHiddenOnPurpose) {
  QWidget parent;
  parent.show();
  auto* a = new QWidget;
  auto* b = new QWidget;
  b->hide();
  SetControlParent(a, &parent);
  SetControlParent(b, &parent);
  EXPECT_TRUE(a->isVisible());
  EXPECT_FALSE(b->isVisible());
}

class TMessageSink : public QObject {
 public:
  int Type = 0;
  intptr_t W = 0, L = 0;
  bool event(QEvent* e) override {
    if (auto* m = dynamic_cast<TCompatMessageEvent*>(e)) {
      Type = e->type();
      W = m->WParam;
      L = m->LParam;
      return true;
    }
    return QObject::event(e);
  }
};

TEST_F(CompatControlTest, PostedMessagesArriveLaterWithTheirParameters) {
  TMessageSink sink;
  EXPECT_TRUE(CompatPostMessage(&sink, 32978, 0, 0));
  EXPECT_EQ(sink.Type, 0);
  test::Pump();
  EXPECT_EQ(sink.Type, 32978);
  EXPECT_TRUE(CompatPostMessage(&sink, 1425, 5, -6));
  test::Pump();
  EXPECT_EQ(sink.Type, 1425);
  EXPECT_EQ(sink.W, 5);
  EXPECT_EQ(sink.L, -6);
  EXPECT_FALSE(CompatPostMessage(&sink, 513, 0, 0));
  EXPECT_FALSE(CompatPostMessage(nullptr, 1425, 0, 0));
}

TEST_F(CompatControlTest, ShiftStateAndSystemMetricsComeFromTheirSources) {
  EXPECT_EQ(CompatKeysToShiftState(Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton),
            ssShift | ssCtrl | ssLeft);
  EXPECT_EQ(CompatKeysToShiftState(Qt::AltModifier, Qt::RightButton | Qt::MiddleButton), ssAlt | ssRight | ssMiddle);
  test::TFakeScreens screens;
  screens.Add(0, 0, 1920, 1080, 40, true);
  screens.Add(1920, -100, 1280, 1024, 0, false);
  EXPECT_EQ(CompatGetSystemMetrics(0), 1920);
  EXPECT_EQ(CompatGetSystemMetrics(1), 1080);
  EXPECT_EQ(CompatGetSystemMetrics(17), 1040);
  EXPECT_EQ(CompatGetSystemMetrics(77), -100);
  EXPECT_EQ(CompatGetSystemMetrics(78), 3200);
  EXPECT_EQ(CompatGetSystemMetrics(79), 1180);
  EXPECT_EQ(CompatGetSystemMetrics(80), 2);
  EXPECT_EQ(CompatGetSystemMetrics(9999), 0);
}

TEST_F(CompatControlTest, FormPixelsPerInchWinsOverTheScreen) {
  test::TFakeScreens screens;
  screens.Ppi = 120;
  QWidget form;
  auto* child = new QWidget(&form);
  EXPECT_EQ(ControlPixelsPerInch(child), 120);
  SetFormPixelsPerInch(&form, 144);
  EXPECT_EQ(ControlPixelsPerInch(child), 144);
  screens.Ppi = 0;
  SetFormPixelsPerInch(&form, 0);
  EXPECT_EQ(ControlPixelsPerInch(child), 96);
}

TEST_F(CompatControlTest, CompatMessageDlgForwardsToTheProgramDialog) {
  test::TScriptedMessageDialogs dialogs;
  dialogs.Answers = {mrYes};
  EXPECT_EQ(CompatMessageDlg("삭제할까요?", mtConfirmation, mbYesNo, 0), mrYes);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Kind, test::TShownDialog::TKind::Question);
  CompatShowMessage("저장했습니다.");
  ASSERT_EQ(dialogs.Shown.size(), 2u);
  EXPECT_EQ(dialogs.Shown[1].Text, "저장했습니다.");
}

}  // namespace
}  // namespace varnel
