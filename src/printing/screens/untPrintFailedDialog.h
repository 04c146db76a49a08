#pragma once
// The failed-print dialog: the open print failures, newest first, each with
// its time, what it was for (the table or receipt number and the first
// items) and its whole reason, and the user's three answers to them:
// reprint a job from its stored bytes (the document is not built again),
// dismiss one, or dismiss all. Problems with a reprint show in the header
// line, never as message boxes. Whoever counts the open failures elsewhere
// (the main window's badge) hears of every change of the list at once.
#include <QLabel>
#include <QTableWidget>

#include <functional>
#include <string>
#include <vector>

#include "printing/PrintFailureRepository.h"
#include "ui/AppForm.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

// A grid that asks before the pointer or a key selects a row.
class TPrintFailureGrid : public QTableWidget {
 public:
  explicit TPrintFailureGrid(QWidget* parent = nullptr) : QTableWidget(parent) {}
  std::function<bool(int row)> OnCanSelectRow;

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
};

class TfrmPrintFailedDialog : public TAppForm {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 820;
  static constexpr int kClientHeight = 520;
  static constexpr int kListLimit = 100;
  static constexpr int kColumnCount = 5;

  explicit TfrmPrintFailedDialog(QWidget* parent = nullptr);

  // Builds, loads with the first row selected, shows in the popup host, frees;
  // onListChanged runs after every load of the list.
  static void Execute(QWidget* owner, std::function<void()> onListChanged = {});

  // Runs after every load of the list (a reprint, a dismissal).
  std::function<void()> OnListChanged;

  // selectRow counts records from 1; 0 or less selects the first.
  void LoadList(int selectRow);
  void Reprint();
  void Dismiss();
  void DismissAll();

  // "Receipt", "Kitchen", ... for a job kind; other kinds unchanged.
  static std::string KindLabel(const std::string& jobKind);
  // What the job was for: "Table 5 · #0012" (or the receipt number alone, or
  // the sample or report it printed), then on a line of its own its first
  // items ("Americano x2, Latte +2 more"); "-" when nothing is known.
  static std::string TicketText(const TPrintFailureRecord& record);
  // The record's time as the screens write times ("6/2(Mon) 12:00").
  static std::string TimeText(const std::string& createdAt);

  TAppPanel* HeaderPanel() const { return FHeader; }
  QLabel* HeaderLabel() const { return FHeaderLabel; }
  TAppPanel* FooterPanel() const { return FFooter; }
  TPrintFailureGrid* Grid() const { return FGrid; }
  TAppTileButton* ReprintButton() const { return FReprintButton; }
  TAppTileButton* DismissButton() const { return FDismissButton; }
  TAppTileButton* DismissAllButton() const { return FDismissAllButton; }
  TAppTileButton* CloseButton() const { return FCloseButton; }
  const std::vector<TPrintFailureRecord>& Records() const { return FRecords; }
  // The selected record's row (from 1), 0 when no record is selected.
  int CurrentRecordRow() const;

 private:
  void BuildControls();
  void UpdateButtons(int recordRow);
  const TPrintFailureRecord* RecordAt(int recordRow) const;
  TAppTileButton* MakeButton(const std::string& korean, const std::string& english, bool primary, int left,
                             int width);

  TAppPanel* FHeader = nullptr;
  QLabel* FHeaderLabel = nullptr;
  TAppPanel* FFooter = nullptr;
  TPrintFailureGrid* FGrid = nullptr;
  TAppTileButton* FReprintButton = nullptr;
  TAppTileButton* FDismissButton = nullptr;
  TAppTileButton* FDismissAllButton = nullptr;
  TAppTileButton* FCloseButton = nullptr;
  std::vector<TPrintFailureRecord> FRecords;
};

}  // namespace varnel
