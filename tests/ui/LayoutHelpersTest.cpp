// Layout helpers: padded rows in panels, right-aligned rows with a fill,
// the light header bar, and the input fixes screens rely on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTableWidget>
#include <QWheelEvent>

#include "support/UiTestSupport.h"
#include "ui/LayoutHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

// Places plain widgets with the layout helpers in an 800 by 600 panel and compares their
// rectangles with sums of margins, gaps and sizes, before and after a resize where anchors matter.
// Later tests turn to input: which grid row may be selected during a drag, where a wheel turn over
// a combo box goes, and how a held mouse capture is given up. The fixture's panel is visible from
// the start and owns the widgets made by its Child helper, which are deleted with it.
class LayoutHelpersTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    form = std::make_unique<TAppPanel>();
    form->SetColor(0xFFFFFF);
    form->resize(800, 600);
    form->show();
    test::Pump();
  }
  void TearDown() override {
    // Deletes the child widgets too. Buttons of the dialog bar point at image lists from
    // UiAssets(), so this comes before the assets are freed.
    form.reset();
    FreeUiAssets();
    UiTest::TearDown();
  }
  QWidget* Child(int w, int h) {
    auto* c = new QWidget(form.get());
    c->resize(w, h);
    return c;
  }
  std::unique_ptr<TAppPanel> form;
};

TEST_F(LayoutHelpersTest, PanelRowsSitInsideTheSideMarginsAndFollowResizes) {
  // 800 less a side margin of 24 twice is 752. The 30 wide widget below would give -18, which is
  // held at 0, and a null panel also counts as 0.
  EXPECT_EQ(TAppPanelContentLayout::ContentWidth(form.get()), 752);
  EXPECT_EQ(TAppPanelContentLayout::ContentWidth(nullptr), 0);
  QWidget narrow;
  narrow.resize(30, 10);
  EXPECT_EQ(TAppPanelContentLayout::ContentWidth(&narrow), 0);

  auto* top = new QWidget;
  auto* bottom = new QWidget;
  auto* footer = Child(10, 10);
  auto* fixed = new QWidget;
  fixed->resize(120, 10);
  auto* label = Child(10, 10);
  auto* value = Child(10, 10);
  // top, bottom and fixed start without a parent; placing a row puts it in the panel and shows it.
  TAppPanelContentLayout::PlaceTopRow(top, form.get(), 60, 40);
  TAppPanelContentLayout::PlaceBottomRow(bottom, form.get(), 48);
  TAppPanelContentLayout::PlaceFooterRow(footer, form.get(), 30);
  TAppPanelContentLayout::PlaceRow(fixed, form.get(), 110, 36, akLeft | akTop);
  TAppPanelContentLayout::PlaceLabelValueRow(label, value, form.get(), 160);
  EXPECT_EQ(top->parentWidget(), form.get());
  EXPECT_TRUE(top->isVisible());
  EXPECT_EQ(top->geometry(), QRect(24, 60, 752, 40));
  EXPECT_EQ(bottom->geometry(), QRect(24, 600 - 24 - 48, 752, 48));
  // The footer keeps 21 pixels from the bottom edge, not the 24 of a bottom row.
  EXPECT_EQ(footer->geometry(), QRect(24, 600 - 21 - 30, 752, 30));
  // Anchored left and top only, so the row keeps its own width of 120 instead of taking the
  // content width.
  EXPECT_EQ(fixed->geometry(), QRect(24, 110, 120, 36));
  // The value column is 160 wide with 12 before it, so the label gets 752 - 172 = 580. The value
  // starts at 24 + 752 - 160 = 616, written here as 752 - 136.
  EXPECT_EQ(label->geometry(), QRect(24, 160, 752 - 172, 17));
  EXPECT_EQ(value->geometry(), QRect(752 - 136, 160, 160, 20));
  // QRect::right() is left + width - 1, hence the extra 1: 800 - 775 - 1 = 24.
  EXPECT_EQ(form->width() - value->geometry().right() - 1, 24);

  form->resize(1000, 700);
  test::Pump();
  EXPECT_EQ(top->geometry(), QRect(24, 60, 952, 40));
  EXPECT_EQ(bottom->geometry(), QRect(24, 700 - 24 - 48, 952, 48));
  EXPECT_EQ(fixed->geometry(), QRect(24, 110, 120, 36));
  EXPECT_EQ(value->geometry().right(), 1000 - 24 - 1);
  EXPECT_EQ(label->geometry().width(), 752 - 172);  // anchored left and top only

  // A null row or a null panel makes the call do nothing, so top keeps the rectangle it got from
  // the resize.
  TAppPanelContentLayout::PlaceTopRow(nullptr, form.get(), 0, 1);
  TAppPanelContentLayout::PlaceTopRow(top, nullptr, 0, 1);
  EXPECT_EQ(top->geometry(), QRect(24, 60, 952, 40));
}

TEST_F(LayoutHelpersTest, ContentAndTopBarPanelsAreMadeOnce) {
  TAppPanel* content = nullptr;
  TAppPanelContentLayout::EnsureContentPanel(form.get(), content, form.get(), 0xF8FAFC);
  ASSERT_NE(content, nullptr);
  TAppPanel* first = content;
  // The pointer is passed by reference and filled only while it is null. This second call keeps
  // the same panel and its first colour, so the black is ignored.
  TAppPanelContentLayout::EnsureContentPanel(form.get(), content, form.get(), 0x000000);
  EXPECT_EQ(content, first);
  EXPECT_EQ(content->Color(), 0xF8FAFCu);
  EXPECT_EQ(GetAnchors(content), akAll);

  TAppPanel* bar = nullptr;
  TAppPanelContentLayout::EnsureTopBarPanel(form.get(), bar, form.get(), 52, 0xE8EEF5);
  // Unlike the content panel's colour, a new height does reach an existing bar: 52 becomes 60.
  TAppPanelContentLayout::EnsureTopBarPanel(form.get(), bar, form.get(), 60, 0xE8EEF5);
  EXPECT_EQ(GetAlign(bar), TAlign::Top);
  EXPECT_EQ(bar->geometry(), QRect(0, 0, 800, 60));

  auto* strip = Child(10, 10);
  TAppAlignSpacing::SetAlignAndSpacing(strip, 30, TRect{8, 4, 8, 2});
  // The strip is stacked below the bar: 60 + 4 from the top, and 800 - 8 - 8 = 784 wide.
  EXPECT_EQ(strip->geometry(), QRect(8, 60 + 4, 784, 30));
  TAppAlignSpacing::Reset(strip);
  EXPECT_EQ(GetAlign(strip), TAlign::None);
  EXPECT_EQ(GetBorderSpacing(strip), TBorderSpacing{});
  EXPECT_FALSE(GetMargins(strip)->AlignWithMargins());
}

TEST_F(LayoutHelpersTest, RightAlignedRowsSkipEmptyEntriesButNotHiddenOnes) {
  auto* row = new QWidget(form.get());
  row->setGeometry(0, 0, 400, 60);
  row->show();
  QWidget* a = Child(80, 10);
  QWidget* b = Child(60, 10);
  b->hide();
  QWidget* c = Child(100, 10);
  std::vector<QWidget*> list{a, nullptr, b, c};
  struct Case {
    // sep is the list index that gets sepGap in front of it, and -1 means none. With index 3 the
    // sum is 320, 16 more than without. Index 1 is the null entry, so its 50 is dropped and the
    // widths alone give 80 + 60 + 100 = 240.
    int padding, gap, sep, sepGap, expected;
  } widths[] = {
      {24, 8, -1, 16, 24 + 80 + 8 + 60 + 8 + 100 + 24},
      {24, 8, 3, 16, 24 + 80 + 8 + 60 + 8 + 16 + 100 + 24},
      {0, 0, 1, 50, 240},  // a separator before an empty entry adds nothing
  };
  for (const auto& w : widths)
    EXPECT_EQ(TAppFlexLayout::MeasureRowWidth(list, w.padding, w.gap, w.sep, w.sepGap), w.expected);

  TAppFlexLayout::LayoutRightAligned(row, list, 36, 24, 8, 4, 3, 16);
  EXPECT_EQ(a->parentWidget(), row);
  // The first entry sits furthest right: 400 - 24 - 80 = 296. The hidden b still takes its room,
  // at 296 - 8 - 60 = 228, and c stands a further 8 + 16 away, at 104.
  EXPECT_EQ(a->geometry(), QRect(296, 12, 80, 36));
  EXPECT_EQ(b->geometry(), QRect(228, 12, 60, 36));
  EXPECT_EQ(c->geometry(), QRect(104, 12, 100, 36));
  EXPECT_FALSE(b->isVisible());

  QWidget* fill = Child(10, 10);
  TAppFlexLayout::LayoutRowWithFill(row, fill, list, 16, 12, 36, 24, 8, 4, 3, 16);
  // The fill takes what the 320 wide button row leaves, less 16 at its left and a gap of 12: 52.
  // With 60 at the left only 8 would remain, so the minimum of 40 applies.
  EXPECT_EQ(fill->geometry(), QRect(16, 4, 400 - 320 - 16 - 12, 52));
  TAppFlexLayout::LayoutRowWithFill(row, fill, list, 60, 12, 36, 24, 8, 4, 3, 16);
  EXPECT_EQ(fill->geometry(), QRect(60, 4, 40, 52));  // never narrower than 40
  row->resize(400, 10);
  TAppFlexLayout::LayoutRowWithFill(row, fill, {a}, 16, 12, 0, 24, 8, 4, -1, 0);
  EXPECT_EQ(fill->geometry(), QRect(16, 4, 400 - (24 + 80 + 24) - 16 - 12, 20));  // never lower than 20

  QWidget* child = new QWidget;
  TAppFlexLayout::PlaceChild(child, row, 5, 6, -10, 30);
  // The negative width of -10 is raised to 0.
  EXPECT_EQ(child->geometry(), QRect(5, 6, 0, 30));
  EXPECT_EQ(GetAnchors(child), akTop | akLeft | akRight);
}

TEST_F(LayoutHelpersTest, DialogBarPlacesBackTitleAndVisibleButtons) {
  QLabel* title = nullptr;
  TAppTileButton* back = nullptr;
  TAppPanel* bar = nullptr;
  int backs = 0;
  CreateDialogBar(form.get(), form.get(), QString::fromUtf8("메뉴 관리 · Menu management"), title, back, bar,
                  [&] { ++backs; });
  ASSERT_TRUE(title && back && bar);
  EXPECT_EQ(bar->geometry(), QRect(0, 0, 800, 52));
  EXPECT_EQ(bar->Color(), 0xE8EEF5u);
  EXPECT_EQ(back->geometry(), QRect(24, 6, 40, 40));
  EXPECT_EQ(back->Images(), UiAssets().DarkIcons);
  EXPECT_EQ(back->ImageIndex(), kIconArrowBack);
  EXPECT_EQ(back->CornerRadius(), 10);
  // The title starts after the back button, 24 + 40 + 12 = 76, and ends 12 short of the right
  // margin at 776.
  EXPECT_EQ(title->geometry(), QRect(76, 0, 776 - 88, 52));
  EXPECT_EQ(DialogBarContentTop(bar), 64);

  auto* save = new TAppTileButton;
  save->resize(100, 10);
  save->SetCaption(QString::fromUtf8("저장"));
  auto* hidden = new TAppTileButton(bar);
  hidden->resize(70, 10);
  hidden->hide();
  auto* more = new TAppTileButton;
  more->resize(80, 10);
  more->SetCaption("More");
  LayoutDialogBar(bar, back, title, {save, hidden, more});
  // Here the last button is the rightmost, and a hidden one takes no room, the reverse of
  // LayoutRightAligned on both counts. So more starts at 776 - 80 = 696, save at 696 - 8 - 100 =
  // 588, and the title ends 12 before 580.
  EXPECT_EQ(more->geometry(), QRect(696, 8, 80, 36));
  EXPECT_EQ(save->geometry(), QRect(588, 8, 100, 36));
  EXPECT_EQ(title->geometry(), QRect(76, 0, 580 - 88, 52));
  test::SaveScreenshot(bar, "dialog-bar");

  test::Tap(back);
  EXPECT_EQ(backs, 1);
  bar->hide();
  // A hidden or null bar adds no height, leaving only the 12 pixel gap; the visible bar gave 52 +
  // 12 = 64.
  EXPECT_EQ(DialogBarContentTop(bar), 12);
  EXPECT_EQ(DialogBarContentTop(nullptr), 12);
}

TEST_F(LayoutHelpersTest, GridSelectionHoldsWhileDraggingAcrossRows) {
  // A local with the form as parent: it is destroyed at the end of the test and detaches itself,
  // so the form doesn't delete it in teardown.
  QTableWidget grid(5, 3, form.get());
  grid.setGeometry(0, 0, 400, 300);
  grid.show();
  test::Pump();
  QRect cell1 = grid.visualRect(grid.model()->index(1, 1));
  QRect cell2 = grid.visualRect(grid.model()->index(2, 1));
  QPoint on1 = grid.viewport()->mapToGlobal(cell1.center());
  QPoint on2 = grid.viewport()->mapToGlobal(cell2.center());
  QPoint outside = grid.viewport()->mapToGlobal(QPoint(-50, -50));
  struct Case {
    int row, fixed;
    bool down;
    QPoint at;
    bool expected;
  } cases[] = {
      {1, 0, false, on2, true},   {1, 0, true, on1, true},  {1, 0, true, on2, false},
      {1, 2, true, on1, false},   {1, 0, true, outside, true},
  };
  // A row inside the fixed ones is refused, as row 1 is with two fixed rows. With the button up
  // the pointer doesn't matter. With it down, a pointer over a different row refuses the
  // selection, while one outside all rows lets it stand.
  for (const auto& c : cases)
    EXPECT_EQ(GridCanSelectRowAt(&grid, c.row, c.fixed, c.down, c.at), c.expected) << c.row << c.fixed << c.down;
  EXPECT_TRUE(GridCanSelectRowAt(nullptr, 0, 0, true, on1));
}

class TWheelTarget : public QWidget {
 public:
  int Wheels = 0;
  QPointF LastPos;

 protected:
  void wheelEvent(QWheelEvent* e) override {
    ++Wheels;
    LastPos = e->position();
    // Accepting the event keeps Qt from passing it on to the parent, so one wheel turn is counted
    // once.
    e->accept();
  }
};

TEST_F(LayoutHelpersTest, WheelOverAClosedComboScrollsThePage) {
  auto* page = new TWheelTarget;
  page->setParent(form.get());
  page->setGeometry(0, 100, 800, 500);
  page->show();
  auto* combo = new QComboBox(page);
  combo->addItems({"classic", "scoreboard", "storybook"});
  combo->setGeometry(40, 50, 200, 30);
  combo->show();
  InstallWheelForwarding(combo, page);
  // An angle of -120 is one notch down, which an unfiltered combo box would use to move on to the
  // next item.
  QWheelEvent wheel(QPointF(10, 10), combo->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(combo, &wheel);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(page->Wheels, 1);
  // The position arrives in the page's coordinates: the combo's corner (40, 50) plus (10, 10)
  // inside it.
  EXPECT_EQ(page->LastPos, QPointF(50, 60));

  bool handled = true;
  ForwardMouseWheel(combo, page, &wheel, handled);
  EXPECT_EQ(page->Wheels, 1);  // already handled: nothing more
}

TEST_F(LayoutHelpersTest, StuckCaptureIsReleasedAndTheCursorRestored) {
  EXPECT_EQ(ReleaseStuckMouseCapture(), 0);
  auto* holder = new QWidget(form.get());
  holder->setGeometry(0, 0, 50, 50);
  holder->show();
  holder->grabMouse();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Override cursors form a stack, so overrideCursor() is null afterwards only if both have been
  // taken off.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  ASSERT_EQ(QWidget::mouseGrabber(), holder);
  EXPECT_EQ(ReleaseStuckMouseCapture(), 1);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(LayoutHelpersTest, CaptureThatKeepsComingBackIsReleasedEightTimes) {
  auto* greedy = new QWidget(form.get());
  // The getter never returns null, so the loop can end only at its limit of eight. Passing the
  // getter and the release as functions lets the test do this without a real mouse grab.
  int releases = 0;
  // A window that takes the capture back every time it is released.
  int n = ReleaseStuckMouseCaptureWith([&]() -> QWidget* { return greedy; },
                                       [&](QWidget* w) {
                                         EXPECT_EQ(w, greedy);
                                         ++releases;
                                       });
  EXPECT_EQ(n, 8);
  EXPECT_EQ(releases, 8);
}

}  // namespace
}  // namespace varnel
