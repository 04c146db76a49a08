/*
 * Shows catalog sync issues in a grid with a details panel below it, and turns a button press into
 * a result code plus the chosen issue. SetIssues and SetIssueSource both end in a fetch callback,
 * which the grid model uses through RevealRows to append to FIssues; Cell then formats single
 * cells from that vector on demand. A change of current row runs ShowIssueDetails, which writes
 * the explanation, sets which buttons are enabled and restyles them. Execute shows the dialog and,
 * once it has closed, reads the current row again to fill its answer. Geometry is computed by hand
 * in LayoutControls and LayoutColumns.
 */
#include "menu/screens/untCatalogSyncErrors.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyledItemDelegate>

#include <algorithm>
#include <memory>

#include "core/StrUtils.h"
#include "data/CatalogSyncIssueQuery.h"
#include "i18n/UiText.h"
#include "menu/screens/MenuDialogKit.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr int kHeaderRow = 44;
constexpr int kDataRow = 48;
// The least height the details panel asks for when LayoutControls divides the space; what is left
// over after whole grid rows is added to it.
constexpr int kDetailsMin = 168;
constexpr int kButtonBar = 68;
// Widths of the first four columns, 504 in all. The fifth, the failure reason, takes the rest in
// LayoutColumns.
constexpr int kFixedColumns[4] = {108, 170, 88, 138};
constexpr int kStatusColumn = 3;
// Carries the TStatusKind of a cell next to its display text, so the delegate can choose a drawing
// without comparing translated strings.
constexpr int kKindRole = Qt::UserRole + 1;

// How a status cell is drawn.
enum TStatusKind { skPlain = 0, skRed = 1, skOrange = 2 };

QColor Hex(TColor c) { return ToQColor(c); }

// Added as the last details line when FMayAct is false, to explain why the edit and remove buttons
// are grey.
std::string MainPosOnlyLine() {
  return UiText("항목 수정과 재시도는 메인 포스에서 동기화가 진행 중이 아닐 때 할 수 있습니다.",
                "Items can be edited and retried on the main POS while no sync is running.");
}

// Base, hover, pressed and border share one grey, so the button gives no visible reaction to the
// pointer. The enabled state itself is not touched here.
void StyleDisabled(TAppTileButton* b) {
  b->SetBaseColor(0xE5E7EB);
  b->SetHoverColor(0xE5E7EB);
  b->SetPressedColor(0xE5E7EB);
  b->SetBorderColor(0xE5E7EB);
  b->SetTextColor(0x677280);
  b->SetCornerRadius(10);
  b->SetShadow(false);
}

// Draws each cell completely, background included, without calling the base class. The highlight
// follows the grid's current row and not the selection state in the option, so a change of current
// row needs a repaint of the whole row.
class TSyncErrorsDelegate : public QStyledItemDelegate {
 public:
  explicit TSyncErrorsDelegate(QTableView* grid) : QStyledItemDelegate(grid), FGrid(grid) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    const QRect r = option.rect;
    const bool selected = FGrid->currentIndex().row() == index.row();
    p->fillRect(r, selected ? Hex(0xF0F5FF) : QColor(Qt::white));
    // The grid's own lines are switched off; this one-pixel strip at the bottom of each cell forms
    // the row separator.
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), Hex(0xE5E7EB));
    const QString text = index.data(Qt::DisplayRole).toString();
    const int kind = index.data(kKindRole).toInt();
    // The blank row of an empty list has no text and kind 0, so it takes the plain branch and no
    // empty pill appears.
    if (index.column() == kStatusColumn && kind != skPlain && !text.isEmpty()) {
      QFont f = MakeUiFont(9, true);
      p->setFont(f);
      // The cell limit is applied last and so wins over the minimum of 72. In the 138 wide status
      // column a text of 40 gives a pill of 72, a text of 90 gives 110, and a text of 150 is held
      // at 126 and elided.
      const int w = std::min(std::max(72, QFontMetrics(f).horizontalAdvance(text) + 20), std::max(0, r.width() - 12));
      const QRect pill(r.center().x() - w / 2, r.center().y() - 13, w, 26);
      p->setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      path.addRoundedRect(QRectF(pill), 12, 12);
      p->fillPath(path, kind == skRed ? Hex(0xFEE2E2) : Hex(0xFFF1DD));
      p->setPen(kind == skRed ? Hex(0xDC2626) : Hex(0xC9691F));
      p->drawText(pill, Qt::AlignCenter, QFontMetrics(f).elidedText(text, Qt::ElideRight, pill.width() - 8));
    } else {
      QFont f = MakeUiFont(10, false);
      p->setFont(f);
      p->setPen(Hex(0x334155));
      const QRect t = r.adjusted(10, 6, -10, -6);
      // Column 2 is the item code, the one column drawn centred.
      const Qt::Alignment align = Qt::AlignVCenter | (index.column() == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
      p->drawText(t, align, QFontMetrics(f).elidedText(text, Qt::ElideRight, t.width()));
    }
    p->restore();
  }

 private:
  QTableView* FGrid;
};

// What the grid shows of an issue: its five cells and how its status is drawn.
struct TIssueCells {
  std::string Text[5];
  // Orange is the default: held links keep it, and so do refused rows for which CellsOf finds no
  // special case.
  int Kind = skOrange;
};

TAppTileButton* NewButton(QWidget* parent, const char* name) {
  auto* b = new TAppTileButton(parent);
  b->setObjectName(name);
  b->setFont(MakeUiFont(10, true));
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

std::string TfrmCatalogSyncErrors::TypeLabel(const std::string& entityType) {
  if (entityType == "category") return UiText("메뉴 분류", "Category");
  if (entityType == "menu") return UiText("메뉴", "Menu");
  if (entityType == "option_group") return UiText("옵션 그룹", "Option group");
  if (entityType == "option_item") return UiText("옵션 항목", "Option item");
  if (entityType == "menu_option_group") return UiText("메뉴-옵션 연결", "Menu-option link");
  if (entityType == kWholeCatalogEntity) return UiText("메뉴 목록 전체", "Whole catalog");
  // An entity type without a label here is shown as its raw name, so the type cell still says
  // something.
  return entityType;
}

// Maps the error code of a held link to a sentence. An unknown code falls through to the general
// sentence, so the result is never empty for want of a match.
std::string TfrmCatalogSyncErrors::HoldReason(const std::string& errorCode) {
  if (errorCode == "group_deleted")
    return UiText("옵션 그룹이 서버에서 삭제되어 이 연결을 서버로 보낼 수 없습니다.",
                  "The option group is deleted on the server, so this link cannot be sent.");
  if (errorCode == "group_missing")
    return UiText("옵션 그룹이 서버에 없어 이 연결을 서버로 보낼 수 없습니다.",
                  "The option group is not on the server, so this link cannot be sent.");
  if (errorCode == "parent_deleted")
    return UiText("메뉴가 서버에서 삭제되어 이 연결을 서버로 보낼 수 없습니다.",
                  "The menu is deleted on the server, so this link cannot be sent.");
  return UiText("서버가 이 연결을 받지 않았습니다.", "The server did not accept this link.");
}

TfrmCatalogSyncErrors::TfrmCatalogSyncErrors(QWidget* owner) : TAppForm(owner) {
  setObjectName("CatalogSyncErrors");
  SetPosition(TFormPosition::MainFormCenter);
  SetColor(0xF8F8FC);
  setFont(MakeUiFont(10, false));
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Hex(0x334155));
  setPalette(pal);
  SetCaption(ToQ(UiText("동기화 오류 내역", "Sync error details")));
  // Without an owner screen the primary screen counts, and without that a 1024 x 768 area. That
  // area gives 920 x 620, while an 800 x 600 screen gives 768 x 552; the dialog never starts below
  // its minimum of 660 x 420.
  QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  setMinimumSize(660, 420);
  resize(std::max(660, std::min(area.width() - 32, 920)), std::max(420, std::min(area.height() - 48, 620)));

  lblHint = new QLabel(this);
  lblHint->setObjectName("lblHint");
  lblHint->setTextFormat(Qt::PlainText);
  lblHint->setWordWrap(true);
  QPalette hint = lblHint->palette();
  hint.setColor(QPalette::WindowText, Hex(0x677280));
  lblHint->setPalette(hint);
  lblHint->setText(ToQ(UiText("항목을 누르면 이유를 볼 수 있습니다. 수정 후 저장한 항목은 재전송을 기다립니다. "
                              "[확인 필요] 항목은 처리 방법을 선택해 주세요.",
                              "Tap an item to view the reason. Saved changes wait to be sent again. "
                              "Choose what to do with [Needs decision] items.")));

  SyncErrorsGrid = new QTableView(this);
  SyncErrorsGrid->setObjectName("SyncErrorsGrid");
  // An empty list still shows one blank row.
  FModel = new TPagedRowsModel(
      this, {5, 100, 0, 1}, [this](int n) { return RevealRows(n); },
      [this](int row, int column, int role) { return Cell(row, column, role); });
  FModel->SetHeader([](int column, int role) -> QVariant {
    if (role != Qt::DisplayRole) return QVariant();
    // The array is indexed by column without a check, so it needs one pair for each grid column,
    // in the order of the texts in CellsOf. The language is picked on each call, not when the
    // array is built.
    static const TUiTextPair headers[5] = {
        {"유형", "Type"}, {"항목 이름", "Item name"}, {"코드", "Code"}, {"상태", "Status"}, {"실패 이유", "Failure reason"}};
    return ToQ(UiText(headers[column]));
  });
  // The view gets its selection model from this call, so it has to come before the connect to
  // currentRowChanged below.
  SyncErrorsGrid->setModel(FModel);
  SyncErrorsGrid->setFrameShape(QFrame::NoFrame);
  SyncErrorsGrid->setShowGrid(false);
  SyncErrorsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  SyncErrorsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  SyncErrorsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SyncErrorsGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  SyncErrorsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SyncErrorsGrid->verticalHeader()->hide();
  SyncErrorsGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  SyncErrorsGrid->verticalHeader()->setDefaultSectionSize(kDataRow);
  SyncErrorsGrid->horizontalHeader()->setFixedHeight(kHeaderRow);
  SyncErrorsGrid->horizontalHeader()->setHighlightSections(false);
  SyncErrorsGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SyncErrorsGrid->horizontalHeader()->setStyleSheet(
      "QHeaderView::section { background: #F9F9FB; border: none; color: #677280; font-weight: bold; "
      "font-size: 9pt; padding: 4px 10px; }");
  SyncErrorsGrid->setStyleSheet("QTableView { background: white; }");
  SyncErrorsGrid->setItemDelegate(new TSyncErrorsDelegate(SyncErrorsGrid));
  // Lets eventFilter refit the columns whenever the viewport, not just the form, changes its
  // width.
  SyncErrorsGrid->viewport()->installEventFilter(this);
  // Moving to another row updates details and buttons. The full viewport repaint is needed because
  // the delegate highlights by current row: the old row must lose its colour and the new one gain
  // it in every column.
  connect(SyncErrorsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            ShowIssueDetails(current.row());
            SyncErrorsGrid->viewport()->update();
          });

  pnlDetails = new TAppRoundPanel(this);
  pnlDetails->setObjectName("pnlDetails");
  pnlDetails->SetColor(0xFFFFFF);
  pnlDetails->SetBorderColor(0xD1D5DB);
  pnlDetails->SetCornerRadius(12);
  SyncErrorDetails = new QPlainTextEdit(pnlDetails);
  SyncErrorDetails->setObjectName("SyncErrorDetails");
  SyncErrorDetails->setReadOnly(true);
  SyncErrorDetails->setFrameShape(QFrame::NoFrame);
  SyncErrorDetails->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // A bar that is always there keeps the wrap width the same for short and long texts.
  SyncErrorDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SyncErrorDetails->setFocusPolicy(Qt::NoFocus);
  SyncErrorDetails->setTextInteractionFlags(Qt::NoTextInteraction);
  SyncErrorDetails->setFont(MakeUiFont(10, false));
  SyncErrorDetails->setStyleSheet("QPlainTextEdit { background: white; color: #334155; }");

  pnlButtons = new TAppPanel(this);
  pnlButtons->setObjectName("pnlButtons");
  pnlButtons->SetColor(0xF9F9FB);
  SyncErrorRetry = NewButton(pnlButtons, "SyncErrorRetry");
  SyncErrorEdit = NewButton(pnlButtons, "SyncErrorEdit");
  SyncErrorUnlink = NewButton(pnlButtons, "SyncErrorUnlink");
  SyncErrorClose = NewButton(pnlButtons, "SyncErrorClose");
  SyncErrorRetry->SetCaption(ToQ(UiText("전체 오류 재시도", "Retry all errors")));
  SyncErrorEdit->SetCaption(ToQ(UiText("선택 항목 수정", "Edit selected item")));
  SyncErrorUnlink->SetCaption(ToQ(UiText("연결 제외", "Remove link")));
  SyncErrorClose->SetCaption(ToQ(UiText("닫기", "Close")));
  ApplyMenuNormalStyle(SyncErrorClose);
  SyncErrorUnlink->setEnabled(false);
  // Ties a button to the result it closes the dialog with. The enabled check keeps a click that
  // reaches a disabled button from ending the dialog.
  auto result = [this](TAppTileButton* b, int value) {
    b->OnClick = [this, b, value](TAppBaseButton*) {
      if (b->isEnabled()) SetModalResult(value);
    };
  };
  result(SyncErrorEdit, kEdit);
  result(SyncErrorRetry, kRetryAll);
  result(SyncErrorUnlink, kRemoveLink);
  result(SyncErrorClose, kClose);

  // Escape closes from any control, the grid included.
  SetKeyPreview(true);
  OnKeyDown = [this](TAppForm*, int& key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_Escape) return;
    SetModalResult(kClose);
    key = 0;
  };
  RestyleButtons();
  LayoutControls();
}

// Serves a complete list through the same fetch path as a paged one. The copy sits in a shared
// pointer because the callback outlives this call and std::function may copy it; the copies then
// share one list. The whole count is passed as the first page, with at least 1 for an empty list.
void TfrmCatalogSyncErrors::SetIssues(const std::vector<TCatalogSyncErrorInfo>& issues, bool mayAct, bool mayRetry) {
  const bool anyRefused = std::any_of(issues.begin(), issues.end(), [](const auto& i) { return !i.IsHold; });
  auto all = std::make_shared<const std::vector<TCatalogSyncErrorInfo>>(issues);
  SetIssueSource(
      [all](int n, std::vector<TCatalogSyncErrorInfo>& rows) {
        // The size of rows is the read position, so the callback needs no counter of its own. With
        // 250 issues and 200 already in rows, a request for 100 copies items 200 to 249 and
        // returns 50, which tells the caller that the list has ended.
        const size_t from = std::min(rows.size(), all->size());
        const size_t to = std::min(all->size(), from + static_cast<size_t>(std::max(0, n)));
        rows.insert(rows.end(), all->begin() + static_cast<std::ptrdiff_t>(from),
                    all->begin() + static_cast<std::ptrdiff_t>(to));
        return static_cast<int>(to - from);
      },
      anyRefused, mayAct, mayRetry, std::max<int>(1, static_cast<int>(issues.size())));
}

// Works out the first page from the grid's present height, so the grid should have been laid out
// before. A height of 284 gives (284 - 44) / 48 + 1 = 6 rows: the five that fit and one more. A
// grid lower than its header still asks for one.
void TfrmCatalogSyncErrors::SetIssueSource(TFetchIssues fetch, bool anyRefused, bool mayAct, bool mayRetry) {
  // The rows the grid shows are read now; it asks for more as it is
  // scrolled to its end.
  const int shown = std::max(0, SyncErrorsGrid->height() - kHeaderRow) / kDataRow + 1;
  SetIssueSource(std::move(fetch), anyRefused, mayAct, mayRetry, shown);
}

void TfrmCatalogSyncErrors::SetIssueSource(TFetchIssues fetch, bool anyRefused, bool mayAct, bool mayRetry,
                                           int firstRows) {
  // The old issues go and the new fetch is stored before the model restarts, because the model's
  // row callback appends to FIssues through FFetch. Restarting first would mix rows of the old
  // source into the new list.
  FIssues.clear();
  FFetch = std::move(fetch);
  FMayAct = mayAct;
  // Only the enabled state changes here; the matching colours come from ShowIssueDetails below,
  // which ends in RestyleButtons.
  SyncErrorRetry->setEnabled(mayRetry && anyRefused);
  // With both signal sources quiet, selecting row 0 does not run ShowIssueDetails by itself. The
  // explicit call afterwards runs it once, also when row 0 was current before and no change would
  // be reported. The view misses the selection signals too, hence the viewport update at the end.
  SyncErrorsGrid->blockSignals(true);
  SyncErrorsGrid->selectionModel()->blockSignals(true);
  // The grid holds no item per row and draws only the rows it shows.
  FModel->Restart(firstRows);
  LayoutColumns();
  SyncErrorsGrid->setCurrentIndex(FModel->index(0, 0));
  SyncErrorsGrid->selectionModel()->blockSignals(false);
  SyncErrorsGrid->blockSignals(false);
  ShowIssueDetails(0);
  SyncErrorsGrid->viewport()->update();
}

// Rebuilds the details text and the enabled states from scratch, so nothing of the previous row
// remains. Each way out calls RestyleButtons after the last setEnabled, which keeps colours and
// states in step.
void TfrmCatalogSyncErrors::ShowIssueDetails(int row) {
  SyncErrorDetails->clear();
  SyncErrorEdit->setEnabled(false);
  SyncErrorUnlink->setEnabled(false);
  // Reached for the blank row of an empty list, where row 0 exists in the grid but not in FIssues,
  // and for -1 when the grid has no current row.
  if (!ValidRow(row)) {
    SyncErrorDetails->setPlainText(ToQ(UiText("현재 동기화 오류가 없습니다.", "There are no current sync errors.")));
    RestyleButtons();
    return;
  }
  // Refers into FIssues, which grows when more rows are fetched, so the reference must not be kept
  // beyond this call.
  const TCatalogSyncErrorInfo& issue = FIssues[static_cast<size_t>(row)];
  // A deleted item, or one whose parent is deleted, cannot be edited. Removing a link is offered
  // for held links only, and both actions need FMayAct.
  SyncErrorEdit->setEnabled(FMayAct && !issue.IsDeleted && !issue.ParentDeleted);
  SyncErrorUnlink->setEnabled(FMayAct && issue.IsHold);
  RestyleButtons();
  // The first line joins type label and name, as in "Menu: Latte"; the second is the full reason,
  // which the grid may show elided.
  std::vector<std::string> lines{CellText(row, 0) + ": " + issue.DisplayName, CellText(row, 4)};
  if (issue.IsHold) {
    lines.push_back("");
    lines.push_back(UiText("[연결 제외]: 이 메뉴에서 옵션 그룹 연결을 삭제합니다. 메뉴는 연결 없이 서버로 전송됩니다.",
                           "[Remove link]: Deletes the option group link from this menu. The menu is sent to the "
                           "server without it."));
    lines.push_back(UiText("그대로 두기: 창을 닫으면 됩니다. 이 포스에서는 옵션이 계속 표시되지만 서버(웹 오더, "
                           "백오피스)에는 없습니다.",
                           "Keep as is: Close this window. The option stays on this POS, but it is not on the server "
                           "(web order, backoffice)."));
    if (issue.ErrorCode == "group_missing")
      lines.push_back(UiText("옵션 그룹에 동기화 오류가 있으면 그 오류를 먼저 수정해 주세요. 옵션 그룹이 전송되면 이 "
                             "연결도 자동으로 다시 전송됩니다.",
                             "If the option group has a sync error, correct that error first. When the option group "
                             "is sent, this link is sent again automatically."));
  } else {
    if (!issue.ErrorCode.empty()) lines.push_back(UiText("오류 코드: ", "Error code: ") + issue.ErrorCode);
    if (!issue.FieldName.empty()) lines.push_back(UiText("오류 필드: ", "Field: ") + issue.FieldName);
    if (!issue.ConflictCode.empty()) lines.push_back(UiText("충돌 코드: ", "Conflicting code: ") + issue.ConflictCode);
    if (issue.IsDeleted || issue.ParentDeleted)
      lines.push_back(UiText("삭제된 항목은 수정할 수 없습니다. [전체 오류 재시도]로 전송을 다시 시도해 주세요.",
                             "Deleted items cannot be edited. Use [Retry all errors] to send again."));
    // Tested apart from the deletion flags, so a deleted row with one of these codes gets both
    // paragraphs.
    if (issue.ErrorCode == kPullRefusedCode || issue.ErrorCode == kStoredOverLimitsCode)
      lines.push_back(UiText("이 항목 때문에 서버의 메뉴를 받지 못합니다. 백오피스(웹)에서 값을 고치거나 이 포스에서 "
                             "항목을 수정해 저장한 뒤 다시 동기화해 주세요.",
                             "Because of this item the menus from the server cannot be taken. Correct the value in "
                             "the back office (web), or edit and save the item on this POS, then sync again."));
  }
  if (!FMayAct) lines.push_back(MainPosOnlyLine());
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  SyncErrorDetails->setPlainText(ToQ(text));
}

namespace {

// Builds the five texts of a row and its status kind. The first matching case wins: held, deleted,
// parent deleted, then the two error codes. A deleted row that also carries kPullRefusedCode
// therefore reads "Deletion sync error", not "Refused in pull".
TIssueCells CellsOf(const TCatalogSyncErrorInfo& issue) {
  TIssueCells cells;
  // Trimming first makes a message of blanks count as missing, so the fallback sentence is shown
  // instead of an empty cell.
  std::string reason = TrimText(issue.ErrorMessage);
  if (reason.empty()) reason = UiText("상세 오류 정보가 없습니다.", "No detailed error information is available.");
  std::string status = UiText("동기화 오류", "Sync error");
  if (issue.IsHold) {
    status = UiText("확인 필요", "Needs decision");
    // For held links the sentence chosen by code replaces ErrorMessage, whose text is then not
    // shown.
    reason = TfrmCatalogSyncErrors::HoldReason(issue.ErrorCode);
  } else if (issue.IsDeleted) {
    status = UiText("삭제 전송 오류", "Deletion sync error");
    cells.Kind = skRed;
  } else if (issue.ParentDeleted) {
    status = UiText("상위 항목 삭제됨", "Parent item deleted");
    cells.Kind = skRed;
  } else if (issue.ErrorCode == kPullRefusedCode) {
    status = UiText("받기 거부", "Refused in pull");
    cells.Kind = skRed;
  } else if (issue.ErrorCode == kStoredOverLimitsCode) {
    status = UiText("한도 초과", "Over limits");
    cells.Kind = skRed;
  }
  const std::string texts[5] = {TfrmCatalogSyncErrors::TypeLabel(issue.EntityType), issue.DisplayName, issue.Code,
                                status, reason};
  for (int c = 0; c < 5; ++c) cells.Text[c] = texts[c];
  return cells;
}

}  // namespace

// The model's way to get more rows: appends up to n issues to FIssues and returns the number
// added. Without a source it returns 0, and a negative answer counts as 0. The count a source
// returns must match what it appended, since ValidRow goes by the size of FIssues.
int TfrmCatalogSyncErrors::RevealRows(int n) { return FFetch ? std::max(0, FFetch(n, FIssues)) : 0; }

// Answers the model for one cell. Rows without an issue and other roles give an empty QVariant,
// which leaves the placeholder row blank. The texts are formatted anew on each call, so nothing
// needs refreshing when FIssues changes.
QVariant TfrmCatalogSyncErrors::Cell(int row, int column, int role) const {
  if (!ValidRow(row) || (role != Qt::DisplayRole && role != kKindRole)) return QVariant();
  const TIssueCells cells = CellsOf(FIssues[static_cast<size_t>(row)]);
  if (role == kKindRole) return column == kStatusColumn ? cells.Kind : skPlain;
  return ToQ(cells.Text[column]);
}

// Reads through the model rather than from FIssues, so it returns what the grid displays before
// any eliding.
std::string TfrmCatalogSyncErrors::CellText(int row, int column) const {
  return FromQ(FModel->index(row, column).data().toString());
}

// Goes through the grid's current index, so a real change of row also updates details and buttons
// by way of currentRowChanged.
void TfrmCatalogSyncErrors::SelectRow(int row) { SyncErrorsGrid->setCurrentIndex(FModel->index(row, 0)); }

std::string TfrmCatalogSyncErrors::DetailsText() const { return FromQ(SyncErrorDetails->toPlainText()); }

// Derives the colours from the enabled states, so it has to run after every setEnabled on these
// three buttons. Edit gets the primary look, retry and remove the danger look, and any disabled
// one turns grey.
void TfrmCatalogSyncErrors::RestyleButtons() {
  if (SyncErrorEdit->isEnabled()) ApplyMenuPrimaryStyle(SyncErrorEdit);
  else StyleDisabled(SyncErrorEdit);
  for (TAppTileButton* b : {SyncErrorRetry, SyncErrorUnlink}) {
    if (b->isEnabled()) ApplyMenuDangerStyle(b);
    else StyleDisabled(b);
  }
  for (TAppTileButton* b : {SyncErrorRetry, SyncErrorEdit, SyncErrorUnlink}) b->update();
}

// The row is emptied first, so a caller gets no stale issue with kRetryAll or kClose. Any result
// without a usable row, or one not known here, ends as kClose.
int TfrmCatalogSyncErrors::Execute(TCatalogSyncErrorInfo& row) {
  row = TCatalogSyncErrorInfo();
  LayoutColumns();
  const int result = ShowInPopupHost(this);
  const int current = CurrentRow();
  // The button state and row are tested again after closing, so an edit is reported only with an
  // issue that allows it.
  if (result == kEdit && SyncErrorEdit->isEnabled() && ValidRow(current)) {
    row = FIssues[static_cast<size_t>(current)];
    return kEdit;
  }
  if (result == kRemoveLink && SyncErrorUnlink->isEnabled() && ValidRow(current)) {
    row = FIssues[static_cast<size_t>(current)];
    return kRemoveLink;
  }
  if (result == kRetryAll) return kRetryAll;
  return kClose;
}

bool TfrmCatalogSyncErrors::eventFilter(QObject* watched, QEvent* event) {
  // The viewport gets its width late (scroll bars, a first show).
  if (SyncErrorsGrid && watched == SyncErrorsGrid->viewport() && event->type() == QEvent::Resize) LayoutColumns();
  return TAppForm::eventFilter(watched, event);
}

void TfrmCatalogSyncErrors::resizeEvent(QResizeEvent* event) {
  TAppForm::resizeEvent(event);
  LayoutControls();
}

void TfrmCatalogSyncErrors::LayoutControls() {
  // The panel pointer is null until the constructor has built it; a layout requested before then
  // has nothing to place.
  if (!pnlButtons) return;
  const int w = width();
  const int h = height();
  // The hint wraps, so its height depends on the form width, and everything below it moves
  // accordingly.
  const int hintHeight = std::max(18, lblHint->heightForWidth(std::max(1, w - 24)));
  lblHint->setGeometry(12, 12, std::max(0, w - 24), hintHeight);
  pnlButtons->setGeometry(0, h - kButtonBar, w, kButtonBar);
  const int by = 12;
  const int bh = kButtonBar - 24;
  // The left buttons start at 12, 192 and 352 and end at 472. Close hangs on the right edge, at
  // 548 for the minimum width of 660, so they do not meet.
  SyncErrorRetry->setGeometry(12, by, 168, bh);
  SyncErrorEdit->setGeometry(12 + 168 + 12, by, 148, bh);
  SyncErrorUnlink->setGeometry(12 + 168 + 12 + 148 + 12, by, 120, bh);
  SyncErrorClose->setGeometry(w - 12 - 100, by, 100, bh);
  // The grid shows its header and whole rows; the details keep the rest.
  const int gridTop = 12 + hintHeight + 4 + 12;
  const int detailsBottom = h - kButtonBar - 4;
  // Example with height 620 and a hint of 36: the grid starts at 64, the details end at 548 and
  // 480 are left to share. That holds (480 - 168 - 44) / 48 = 5 whole rows, so the grid takes 284
  // and the details 196.
  const int total = std::max(0, detailsBottom - 4 - gridTop);
  int details = kDetailsMin;
  const int n = (total - kDetailsMin - kHeaderRow) / kDataRow;
  // With no room for a single whole row the details keep their minimum, cut to the total, and the
  // grid gets whatever remains, possibly nothing.
  if (n >= 1) details = total - kHeaderRow - kDataRow * n;
  details = std::min(details, total);
  const int gridHeight = std::max(0, total - details);
  SyncErrorsGrid->setGeometry(12, gridTop, std::max(0, w - 24), gridHeight);
  pnlDetails->setGeometry(12, detailsBottom - details, std::max(0, w - 24), details);
  SyncErrorDetails->setGeometry(10, 10, std::max(0, pnlDetails->width() - 20), std::max(0, details - 20));
  LayoutColumns();
}

void TfrmCatalogSyncErrors::LayoutColumns() {
  int available = SyncErrorsGrid->viewport()->width();
  // LayoutControls makes the grid 636 or wider at the form's minimum width, so under 200 it has
  // not been laid out yet and the form width serves as an estimate.
  if (SyncErrorsGrid->width() < 200) available = width() - 48;
  int fixed = 0;
  for (int c = 0; c < 4; ++c) {
    SyncErrorsGrid->setColumnWidth(c, kFixedColumns[c]);
    fixed += kFixedColumns[c];
  }
  // The reason column takes the rest less 8 spare pixels, but at least 140. A viewport of 896
  // gives 896 - 504 - 8 = 384.
  SyncErrorsGrid->setColumnWidth(4, std::max(140, available - fixed - 8));
}

}  // namespace varnel
