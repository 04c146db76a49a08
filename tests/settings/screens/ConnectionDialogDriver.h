#pragma once
// Drives the printer connection dialog that a section opens modally from its
// printer card: acts on it as soon as its popup host shows, as a cashier
// would (taps and keys). A dialog still open after the act (a refused save
// shows its warning and stays open) is cancelled and fails the test, so that
// the modal loop always ends.
#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <string>

#include "printing/screens/untPrinterConnectionDialog.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"

namespace varnel::test {

inline void WhenConnectionDialogShows(std::function<void(TfrmPrinterConnectionDialog*)> act, bool* shown = nullptr) {
  WhenModalShows<TAppPopupHostForm>([act, shown](TAppPopupHostForm* host) {
    auto* dialog = host->findChild<TfrmPrinterConnectionDialog*>();
    if (!dialog) {
      ADD_FAILURE() << "the popup host holds no printer connection dialog";
      host->SetModalResult(mrCancel);
      return;
    }
    if (shown) *shown = true;
    act(dialog);
    Pump();
    if (dialog->isVisible() && dialog->ModalResult() == mrNone) {
      ADD_FAILURE() << "the connection dialog stayed open";
      dialog->btnCancelClick();
    }
  });
}

// Chooses the network card and types the address and port, then taps Save.
inline void SaveTcpConnection(TfrmPrinterConnectionDialog* dialog, const std::string& address,
                              const std::string& port) {
  // On the radio's mark: the middle of its row may lie past its caption.
  QTest::mouseClick(dialog->rbTcp, Qt::LeftButton, {}, QPoint(8, dialog->rbTcp->height() / 2));
  EXPECT_TRUE(dialog->rbTcp->isChecked());
  for (auto [edit, text] : {std::pair{dialog->edtIpAddress, address}, std::pair{dialog->edtTcpPort, port}}) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromStdString(text));
  }
  Tap(dialog->btnOk);
}

}  // namespace varnel::test
