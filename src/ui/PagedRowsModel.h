#pragma once
// A table model over rows its owner keeps and reads a page at a time. The
// view asks for the next page when it is scrolled to the end (or while its
// rows do not fill it), so a list of any length costs what it shows. Leading
// rows (a header drawn as the first row) come before the data rows; a list
// may keep a minimum of rows, so an empty one still shows a blank row.
#include <QAbstractTableModel>

#include <functional>

namespace varnel {

class TPagedRowsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Makes up to n more data rows available to the model (the owner reads
  // them into its own list first); returns how many. Fewer than n: the end.
  using TFetch = std::function<int(int n)>;
  // The value of a cell; row counts the leading rows too.
  using TCell = std::function<QVariant(int row, int column, int role)>;
  // The value of a column's header section, for a view that shows one.
  using THeader = std::function<QVariant(int column, int role)>;

  struct TShape {
    int Columns = 1;
    int PageSize = 100;
    int LeadingRows = 0;
    int MinimumRows = 0;
    // Each page after the first twice the one before, up to this: a long
    // scroll reads big pages, a short one small pages. 0: PageSize.
    int LargestPage = 0;
  };

  TPagedRowsModel(QObject* parent, const TShape& shape, TFetch fetch, TCell cell);

  // Starts the list over (the owner has emptied its rows) and reads the first
  // page: firstPage rows (what the view shows), or a page when 0.
  void Restart(int firstPage = 0);
  // Reads pages until at least `rows` data rows are there or the list ends.
  void FetchUntil(int rows);
  // Tells the views that loaded rows changed their content.
  void RowsChanged();
  void SetHeader(THeader header) { FHeader = std::move(header); }
  int LoadedRows() const { return FLoaded; }
  bool AtEnd() const { return FAtEnd; }
  int LeadingRows() const { return FShape.LeadingRows; }
  int PageSize() const { return FShape.PageSize; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  int ShownRows(int loaded) const;

  TShape FShape;
  TFetch FFetch;
  TCell FCell;
  THeader FHeader;
  int FLoaded = 0;
  int FNextPage = 0;
  bool FAtEnd = true;
  bool FFetching = false;
};

}  // namespace varnel
