#include "screens/sales/SalesScreenControls.h"

#include <QApplication>
#include <QCursor>
#include <QPalette>

#include "core/MessageBoxCompat.h"
#include "i18n/UiText.h"
#include "ui/PopupHost.h"

#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

void SetLabelColor(QLabel* label, TColor color) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, ToQColor(color));
  label->setPalette(p);
}

TColor LabelColor(const QLabel* label) { return FromQColor(label->palette().color(QPalette::WindowText)); }

QLabel* NewScreenLabel(QWidget* parent, int pointSize, bool bold, TColor color, const char* name) {
  auto* l = new QLabel(parent);
  if (name) l->setObjectName(name);
  l->setFont(MakeUiFont(pointSize, bold));
  SetLabelColor(l, color);
  DisableLabelAccelChar(l);
  return l;
}

void ShowSalesWarning(const std::string& text) { AppMessageDlg(text, mtWarning, mbOK, 0); }
void ShowSalesNotice(const std::string& text) { AppMessageDlg(text, mtInformation, mbOK, 0); }
bool AskSalesQuestion(const std::string& text) { return AppMessageDlg(text, mtConfirmation, mbYesNo, 0) == mrYes; }

TSalesWaitCursor::TSalesWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

TSalesWaitCursor::~TSalesWaitCursor() {
  QApplication::restoreOverrideCursor();
  FlushPendingInput(1);
}

}  // namespace varnel
