/*
 * Serves a growing list to Qt views, keeping the row count and the end flag here and reaching the
 * rows themselves through two callbacks. Restart reads the first page inside a model reset; after
 * that a view, or FetchUntil, drives fetchMore, which sizes its inserts with the same ShownRows
 * that rowCount reports. FAtEnd turns true when a fetch returns less than it was asked for, and
 * stops further reads until the next Restart.
 */
#include "ui/PagedRowsModel.h"

#include <algorithm>

namespace varnel {

TPagedRowsModel::TPagedRowsModel(QObject* parent, const TShape& shape, TFetch fetch, TCell cell)
    : QAbstractTableModel(parent), FShape(shape), FFetch(std::move(fetch)), FCell(std::move(cell)) {
  FShape.PageSize = std::max(1, FShape.PageSize);
  FShape.LargestPage = std::max(FShape.PageSize, FShape.LargestPage);
  FNextPage = FShape.PageSize;
}

int TPagedRowsModel::ShownRows(int loaded) const {
  return std::max(FShape.MinimumRows, FShape.LeadingRows + loaded);
}

void TPagedRowsModel::Restart(int firstPage) {
  const int page = firstPage > 0 ? firstPage : FShape.PageSize;
  beginResetModel();
  FLoaded = 0;
  FNextPage = FShape.PageSize;
  FAtEnd = false;
  // FFetching makes fetchMore return at once if the callback leads back into it, so no insert can
  // begin inside this reset.
  FFetching = true;
  const int n = FFetch(page);
  FFetching = false;
  FLoaded = std::max(0, n);
  FAtEnd = n < page;
  endResetModel();
}

void TPagedRowsModel::FetchUntil(int rows) {
  while (!FAtEnd && FLoaded < rows) fetchMore(QModelIndex());
}

void TPagedRowsModel::RowsChanged() {
  const int rows = rowCount();
  if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, FShape.Columns - 1));
  emit headerDataChanged(Qt::Horizontal, 0, FShape.Columns - 1);
}

int TPagedRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ShownRows(FLoaded);
}

int TPagedRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FShape.Columns; }

QVariant TPagedRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= FShape.Columns) return QVariant();
  // Blank rows kept for the minimum hold nothing.
  if (index.row() >= FShape.LeadingRows + FLoaded) return QVariant();
  return FCell(index.row(), index.column(), role);
}

QVariant TPagedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && FHeader && section >= 0 && section < FShape.Columns) return FHeader(section, role);
  return QAbstractTableModel::headerData(section, orientation, role);
}

bool TPagedRowsModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !FAtEnd; }

void TPagedRowsModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || FAtEnd || FFetching) return;
  const int page = FNextPage;
  // The doubling is capped: with PageSize 100 and LargestPage 400 the calls after Restart ask for
  // 100, 200, 400, 400.
  FNextPage = std::min(FShape.LargestPage, FNextPage * 2);
  FFetching = true;
  const int n = std::max(0, FFetch(page));
  FFetching = false;
  if (n < page) FAtEnd = true;
  if (n == 0) return;
  const int before = ShownRows(FLoaded);
  const int after = ShownRows(FLoaded + n);
  if (before > FShape.LeadingRows + FLoaded) {
    // Blank rows turn into data rows: simplest told as a new list.
    beginResetModel();
    FLoaded += n;
    endResetModel();
    return;
  }
  // With one leading row, 100 loaded and 100 new, before is 101 and after 201, so rows 101 to 200
  // are announced.
  beginInsertRows(QModelIndex(), before, after - 1);
  FLoaded += n;
  endInsertRows();
}

}  // namespace varnel
