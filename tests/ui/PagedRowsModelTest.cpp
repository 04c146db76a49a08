// The paged table model under a real table view, offscreen: the view asks
// only for the rows it shows, reads the next page when scrolled to the
// bottom, pages grow up to the largest, and a header row and a blank row
// for an empty list stay where they are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <set>
#include <vector>

#include "support/UiTestSupport.h"
#include "ui/PagedRowsModel.h"

namespace varnel::test {
namespace {

// A source of `total` rows read in the pages the model asks for.
struct TSource {
  int Total = 0;
  int Read = 0;
  std::vector<int> Pages;
  std::set<int> CellRows;
  int Fetch(int n) {
    const int got = std::min(n, Total - Read);
    Read += got;
    Pages.push_back(n);
    return got;
  }
};

std::unique_ptr<TPagedRowsModel> Model(TSource& source, const TPagedRowsModel::TShape& shape) {
  return std::make_unique<TPagedRowsModel>(
      nullptr, shape, [&source](int n) { return source.Fetch(n); },
      [&source](int row, int column, int role) -> QVariant {
        if (role != Qt::DisplayRole) return QVariant();
        source.CellRows.insert(row);
        return QString("r%1c%2").arg(row).arg(column);
      });
}

std::unique_ptr<QTableView> View(TPagedRowsModel* model) {
  auto view = std::make_unique<QTableView>();
  view->setModel(model);
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(30);
  view->resize(400, 300);
  view->show();
  Pump();
  return view;
}

TEST(PagedRowsModelTest, AViewAsksOnlyForTheRowsItShowsAndReadsMoreAtTheBottom) {
  TSource source{100000};
  auto model = Model(source, {3, 50, 0, 0, 400});
  model->Restart(12);
  auto view = View(model.get());
  EXPECT_EQ(source.Read, 12) << "twelve rows fill the view; none more are read";
  ASSERT_FALSE(source.CellRows.empty());
  EXPECT_LE(*source.CellRows.rbegin(), 11);
  SaveScreenshot(view.get(), "paged-rows-model-first");

  // Each arrival at the bottom reads the next page, twice the one before, up to the largest.
  QScrollBar* bar = view->verticalScrollBar();
  for (int i = 0; i < 6; ++i) {
    bar->setValue(bar->maximum());
    Pump();
  }
  EXPECT_EQ(source.Pages, (std::vector<int>{12, 50, 100, 200, 400, 400, 400}));
  EXPECT_EQ(model->LoadedRows(), 12 + 50 + 100 + 200 + 400 + 400 + 400);
  EXPECT_EQ(model->rowCount(), model->LoadedRows());
  source.CellRows.clear();
  view->viewport()->repaint();
  const int top = view->rowAt(0);
  ASSERT_GT(top, 1000);
  for (int row : source.CellRows) {
    EXPECT_GE(row, top) << "only the rows in sight are drawn";
    EXPECT_LE(row, top + 11);
  }

  // Reading up to a far row, as a jump to it does, and the end.
  model->FetchUntil(5000);
  EXPECT_GE(model->LoadedRows(), 5000);
  EXPECT_FALSE(model->AtEnd());
  model->FetchUntil(200000);
  EXPECT_TRUE(model->AtEnd());
  EXPECT_EQ(model->LoadedRows(), 100000);
  EXPECT_FALSE(model->canFetchMore(QModelIndex()));
}

TEST(PagedRowsModelTest, AHeaderRowStaysFirstAndAnEmptyListKeepsItsBlankRow) {
  TSource source{0};
  auto model = Model(source, {2, 3, 1, 2, 0});
  model->Restart();
  EXPECT_EQ(model->rowCount(), 2) << "the header and one blank row";
  EXPECT_TRUE(model->AtEnd());
  EXPECT_EQ(model->index(0, 0).data().toString(), "r0c0");
  EXPECT_FALSE(model->index(1, 0).data().isValid()) << "the blank row holds nothing";

  // Rows that come later take the blank row's place.
  source.Total = 5;
  model->Restart();
  EXPECT_EQ(model->rowCount(), 4);
  EXPECT_EQ(model->index(3, 1).data().toString(), "r3c1");
  EXPECT_FALSE(model->AtEnd());
  model->fetchMore(QModelIndex());
  EXPECT_EQ(model->rowCount(), 6);
  EXPECT_TRUE(model->AtEnd()) << "a short page is the last";
  EXPECT_EQ(source.Pages, (std::vector<int>{3, 3, 3}));
}

}  // namespace
}  // namespace varnel::test
