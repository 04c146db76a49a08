#pragma once
// The sales history screen's look: its palette and sizes, the small control
// makers it builds with, and the delegate that paints the sales grid. The
// screen's layout routines live in untSalesHistoryLook.cpp beside them.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QStyledItemDelegate>
#include <string>

#include "reports/screens/ReportsScreenKit.h"
#include "ui/AppColor.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmSalesHistory;

namespace sales_history_look {

using namespace reports_kit;

constexpr TColor kRed = 0xEF4444, kRedHover = 0xDC2626, kRedPressed = 0xB91C1C;
constexpr TColor kFaint = 0xFAFAFA;
constexpr TColor kRefundFill = 0xFEF2F2, kPendingFill = 0xFEF3C7, kPendingText = 0xF59E0B, kDoneFill = 0xE8F4EB;
constexpr int kLeftWidth = 500;
constexpr int kHeaderRowHeight = 44;
constexpr int kDataRowHeight = 52;
// Rows read at a time; the first page fills the grid at any window size.
constexpr int kPageRows = 100;
// Time, type, amount and status; the receipt number takes the rest.
constexpr int kFixedColumnWidths[4] = {70, 76, 100, 82};
constexpr int kFixedColumnsWidth = 328;
// A grid narrower than this gives the receipt number its least width.
constexpr int kGridNarrow = 464;
constexpr int kFirstColumnNarrow = 136;
// A long scroll reads bigger pages, each still quick to read and to draw.
constexpr int kLargestPageRows = 1600;
// Item data of the grid's type column: the channel code and the delivery flag.
constexpr int kRoleChannel = Qt::UserRole + 1;
constexpr int kRoleDelivery = Qt::UserRole + 2;

void SetLabelColour(QLabel* l, TColor colour);
TAppPanel* Panel(QWidget* parent, const char* name, TColor colour);
// A white panel inside a rounded card that paints nothing itself, so the
// card's corners show, while its controls still draw on white.
TAppPanel* Inset(QWidget* parent, const char* name);
TAppRoundPanel* Card(QWidget* parent, const char* name, int radius, TColor colour = 0xFFFFFF, TColor border = kBorder);
void StyleNeutral(TAppBaseButton* b);
TAppTileButton* Button(QWidget* parent, const char* name);

// Paints every cell of the sales grid: the header row, the selected and
// hovered rows, the two-line time cell and the channel and status pills.
class TSalesGridDelegate : public QStyledItemDelegate {
 public:
  TSalesGridDelegate(QObject* parent, const TfrmSalesHistory* screen) : QStyledItemDelegate(parent), FScreen(screen) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const TfrmSalesHistory* FScreen;
};

}  // namespace sales_history_look
}  // namespace varnel
