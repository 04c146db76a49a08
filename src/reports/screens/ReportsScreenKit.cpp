/*
 * Builds the fonts, labels and pill buttons the report screens share, and drives their upload
 * status line. ShowUploadStatus writes the line's text and look and records on the label itself,
 * as a dynamic property, whether refused sales can be listed. The tap filter reads that property
 * back when the mouse is released, so the label carries the state.
 */
#include "reports/screens/ReportsScreenKit.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPalette>

#include "reports/screens/untRefusedSales.h"

namespace varnel::reports_kit {

// Reads the colour as 0xRRGGBB: 0x3B82F6 gives red 59, green 130, blue 246.
QColor Q(TColor c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

QFont Font(int points, bool bold) {
  QFont f("Segoe UI");
  f.setPointSize(points);
  f.setBold(bold);
  return f;
}

QLabel* Label(QWidget* parent, const char* name, int points, bool bold, TColor colour) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFont(Font(points, bold));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Q(colour));
  l->setPalette(p);
  return l;
}

void StylePeriodButtons(std::initializer_list<TAppCategoryButton*> buttons, TAppCategoryButton* active, int radius) {
  for (TAppCategoryButton* b : buttons) {
    b->SetActive(b == active);
    b->SetCornerRadius(radius);
    b->SetActiveColor(kBlue);
    b->SetActiveTextColor(0xFFFFFF);
    b->SetNormalTextColor(kDark);
    b->SetBaseColor(0xFFFFFF);
    b->SetBorderColor(kBorder);
    b->SetHoverColor(kHover);
    b->SetPressedColor(kPressed);
    b->setFont(Font(10, true));
  }
}

namespace {

constexpr const char* kRefusedProperty = "varnelListsRefused";

// A tap on the line lists the refused sales while it names some.
class TUploadStatusTap : public QObject {
 public:
  // The label is the parent, so the filter is freed together with it.
  explicit TUploadStatusTap(QLabel* label) : QObject(label) { label->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* label = static_cast<QLabel*>(watched);
    // The property is asked at the moment of the tap, so a line that has since gone grey lets the
    // event pass on.
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !UploadStatusListsRefused(label)) return false;
    TfrmRefusedSales::ShowList(label->window());
    return true;
  }
};

}  // namespace

void ShowUploadStatus(QLabel* label, const TSalesSyncSummary& summary) {
  if (!label->findChild<TUploadStatusTap*>(QString(), Qt::FindDirectChildrenOnly)) new TUploadStatusTap(label);
  // A count in a summary that is not logged in does not turn the line red.
  const bool refused = summary.LoggedIn && summary.RefusedCount > 0;
  label->setText(QString::fromStdString(TSalesSyncService::FormatSyncStatus(summary)));
  // Set with the look, so that red text and a working tap change together.
  label->setProperty(kRefusedProperty, refused);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, Q(refused ? kRefusedText : kGrey));
  label->setPalette(p);
  QFont f = label->font();
  f.setUnderline(refused);
  label->setFont(f);
  label->setCursor(refused ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool UploadStatusListsRefused(const QLabel* label) { return label && label->property(kRefusedProperty).toBool(); }

}  // namespace varnel::reports_kit
