/*
 * Declares the layout editor and the two widget types it drags. The tab and card classes hold
 * mouse callbacks, so drag and resize state can live in one place, the screen, instead of in each
 * widget. The screen keeps copies of the groups and tables beside lists of their widgets, and
 * points into them with plain indices that start at -1. Private methods reload, rebuild and lay
 * out those lists, while further groups of methods follow a press, move and release on a card or a
 * tab. The public accessors only read this state.
 */
#pragma once
// The table layout editor: table groups as tabs (dragged to reorder), and
// a board with every page of the selected group's grid, where tables are
// added on a chosen or the first free cell, dragged to free cells with a
// magnet, and resized by their corner. Every change goes through the table
// management service, which this screen owns.
#include <QImage>
#include <QLabel>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/TableLayoutTypes.h"
#include "tables/TableBoardDrag.h"
#include "tables/TableManagementService.h"
#include "tables/screens/AppTableCard.h"
#include "ui/AppCategoryButton.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

// A group tab whose mouse events the editor handles.
class TDraggableCategoryButton : public TAppCategoryButton {
  Q_OBJECT
 public:
  using TAppCategoryButton::TAppCategoryButton;
  // Each callback is empty until assigned, and calling an empty std::function throws
  // std::bad_function_call.
  std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A table card whose mouse events the editor handles.
class TDraggableTableCard : public TAppTableCard {
  Q_OBJECT
 public:
  using TAppTableCard::TAppTableCard;
  std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp, OnDoubleClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Three gestures keep separate state here: resizing a card, moving a card and dragging a tab. Each
// has its own index and flags, so ending one must reset its own set and leave the others alone.
class TfrmTableManagement : public TAppPanel {
  Q_OBJECT
 public:
  explicit TfrmTableManagement(QWidget* owner = nullptr);
  ~TfrmTableManagement() override;

  void ReloadData();
  void ApplyLanguageStrings();
  // Empty until the owner of the screen assigns it.
  std::function<void()> OnBack;

  void btnAddLayoutClick();
  void btnEditLayoutClick();
  void btnDeleteLayoutClick();
  void btnAddTableClick();
  void btnEditTableClick();
  void btnDeleteTableClick();
  void AutoArrange();
  void MoveLayout(int from, int to);

  // ---- what tests read ----
  int LayoutCount() const { return static_cast<int>(FLayouts.size()); }
  // Returns the live vector, not a copy. References and iterators taken from it can dangle once
  // the list is refilled.
  const std::vector<TTableLayoutInfo>& Layouts() const { return FLayouts; }
  const std::vector<TTableInfo>& Tables() const { return FTables; }
  // -1 while no group is selected, so test it before using it as an index; the same holds for
  // SelectedTable.
  int SelectedLayout() const { return FSelectedLayout; }
  int SelectedTable() const { return FSelectedTable; }
  bool HasSelectedEmptyCell() const { return FHasEmptyCell; }
  int PageCount() const { return FBoard.PageCount; }
  const TTableBoardGeometry& Board() const { return FBoard; }
  // A bad index throws std::out_of_range instead of reading past the end: Tab(-1) turns into the
  // largest size_t, which at() rejects. Card works the same way.
  TDraggableCategoryButton* Tab(int i) const { return FTabs.at(static_cast<size_t>(i)); }
  TDraggableTableCard* Card(int i) const { return FCards.at(static_cast<size_t>(i)); }
  QWidget* Canvas() const { return FCanvas; }
  QWidget* Ghost() const { return FGhost; }
  QLabel* TablesLabel() const { return lblTables; }
  QLabel* EmptyLabel() const { return FEmptyLabel; }
  TAppTileButton* AddLayoutButton() const { return btnAddLayout; }
  TAppTileButton* EditLayoutButton() const { return btnEditLayout; }
  TAppTileButton* DeleteLayoutButton() const { return btnDeleteLayout; }
  TAppTileButton* AddTableButton() const { return btnAddTable; }
  TAppTileButton* EditTableButton() const { return btnEditTable; }
  TAppTileButton* DeleteTableButton() const { return btnDeleteTable; }
  TAppTileButton* AutoArrangeButton() const { return FAutoArrange; }
  TAppTileButton* PrevTabsButton() const { return FPrev; }
  TAppTileButton* NextTabsButton() const { return FNext; }
  TAppTileButton* BackButton() const { return FBackButton; }
  int TabScroll() const { return FTabScroll; }
  bool Resizing() const { return FResizing; }
  TTableGridCell ResizePreviewCell() const { return FPreview; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Takes an id and not an index, because an index may point at another row once the list has been
  // read again.
  void ReloadLayouts(const std::string& keepLayoutId = {});
  void ReloadTables(const std::string& keepTableId = {});
  void SelectLayout(int index);
  void SelectTable(int index);
  void RebuildTabs();
  void LayoutTabs();
  void ScrollTabs(int delta);
  void RebuildCards();
  void RefreshBoard();
  void UpdateButtonStates();
  void UpdateHeader();
  void FormResize();
  void PaintBoard(QWidget* canvas);
  void BoardMouseDown(QMouseEvent* event);
  // The log text comes as a function, so it is built only if that function is called.
  bool Guarded(const std::function<void()>& action, const std::function<std::string()>& logLine);
  void Warn(const std::string& text);
  bool Ask(const std::string& text, const std::string& caption);
  TTableGridSize CurrentGrid() const;
  std::string SelectedLayoutId() const;

  // Dragging and resizing.
  void CardMouseDown(TDraggableTableCard* card, QMouseEvent* event);
  void CardMouseMove(TDraggableTableCard* card, QMouseEvent* event);
  void CardMouseUp(TDraggableTableCard* card, QMouseEvent* event);
  void ShowDragGhost(TDraggableTableCard* card);
  void HideDragGhost();
  void EndMoveDrag();
  void CommitTableMove(TDraggableTableCard* card, QPoint at);
  void UpdateResizePreview(QPoint boardPoint);
  void CommitTableResize();
  void CancelResize();
  void TabMouseDown(int index, QMouseEvent* event);
  void TabMouseMove(int index, QMouseEvent* event);
  void TabMouseUp(int index, QMouseEvent* event);

  // Declared first, so it is destroyed last among the members. Child widgets go later still, in
  // the QWidget destructor, and by then the service no longer exists.
  std::unique_ptr<TTableManagementService> FService;
  std::vector<TTableLayoutInfo> FLayouts;
  std::vector<TTableInfo> FTables;
  std::vector<TTableGridPlacement> FPlacements;
  // Index into FLayouts, with -1 for none; FSelectedTable is the same for FTables. Any change to
  // the order or length of those vectors can make the index point elsewhere.
  int FSelectedLayout = -1;
  int FSelectedTable = -1;
  // Says whether FEmptyCell holds a chosen cell; while false, the value of FEmptyCell means
  // nothing.
  bool FHasEmptyCell = false;
  TTableGridCell FEmptyCell;
  // Plain pointers: clearing this vector or FCards does not delete the widgets.
  std::vector<TDraggableCategoryButton*> FTabs;
  std::vector<TDraggableTableCard*> FCards;
  TTableBoardGeometry FBoard;
  int FTabScroll = 0;
  int FTabContentWidth = 0;

  bool FResizing = false;
  int FResizeIndex = -1;
  TTableGridCell FPreview;
  int FStartColSpan = 1, FStartRowSpan = 1;
  // Two flags, so that a press which may become a move can be told apart from a move under way.
  bool FMoveArmed = false, FMoveActive = false;
  int FMoveIndex = -1;
  QPoint FPress;
  TTableMoveDrag FDrag;
  QWidget* FGhost = nullptr;
  QImage FGhostImage;
  int FTabDragIndex = -1;
  bool FTabDragActive = false;
  QPoint FTabPress;

  // The widget pointers from here on start null, so code that runs before the controls exist can
  // test for that.
  TAppPanel* FBar = nullptr;
  TAppTileButton* FBackButton = nullptr;
  QLabel* FTitle = nullptr;
  TAppTileButton* FHelp = nullptr;
  TAppPanel* pnlGroupBar = nullptr;
  QLabel* lblLayouts = nullptr;
  TAppTileButton* btnAddLayout = nullptr;
  TAppTileButton* btnEditLayout = nullptr;
  TAppTileButton* btnDeleteLayout = nullptr;
  QWidget* FDivider = nullptr;
  QWidget* sbxLayoutButtons = nullptr;
  QWidget* FTabStrip = nullptr;
  TAppTileButton* FPrev = nullptr;
  TAppTileButton* FNext = nullptr;
  TAppPanel* pnlTableBoard = nullptr;
  TAppPanel* pnlTableBoardHeader = nullptr;
  QLabel* lblTables = nullptr;
  QLabel* lblTableHint = nullptr;
  TAppTileButton* btnAddTable = nullptr;
  TAppTileButton* btnEditTable = nullptr;
  TAppTileButton* btnDeleteTable = nullptr;
  TAppTileButton* FAutoArrange = nullptr;
  QScrollArea* sbxTableBoard = nullptr;
  QWidget* FCanvas = nullptr;
  QLabel* FEmptyLabel = nullptr;
};

}  // namespace varnel
