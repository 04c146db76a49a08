#pragma once
// Shared by the catalog dialogs' offscreen tests: a database, scripted
// message boxes, and running a dialog in its popup host while a cashier's
// hands act on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "core/PlatformSeams.h"
#include "i18n/AppLanguage.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/PagedRowsModel.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel::test {

// Answers the file chooser with the file set, or cancels without one.
class TFixedFileChooser : public IFileChooser {
 public:
  std::string File;
  bool ChooseFolder(const std::string&, const std::string&, std::string&) override { return false; }
  bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string& file) override {
    file = File;
    return !File.empty();
  }
};

// Acts on the dialog of type T once a popup host holding one shows (also a
// dialog opened from another one); a dialog act left open is cancelled.
template <typename T>
void WhenDialogShows(std::function<void(T*)> act, int triesLeft = 400) {
  QTimer::singleShot(5, [act, triesLeft] {
    auto* host = qobject_cast<TAppPopupHostForm*>(QApplication::activeModalWidget());
    T* d = host && host->isVisible() ? host->findChild<T*>() : nullptr;
    if (d) {
      act(d);
      if (host->isVisible() && host->ModalResult() == mrNone) Tap(d->CancelButton());
    } else if (triesLeft > 0) {
      WhenDialogShows<T>(act, triesLeft - 1);
    }
  });
}

// Drags the grid's bar to the bottom again and again, as a finger does,
// until its model has read the whole list; false when it never ends.
inline bool DragGridToItsEnd(QTableView* grid, const TPagedRowsModel* model, int mostDrags = 100) {
  for (int drags = 0; !model->AtEnd() && drags < mostDrags; ++drags) {
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    Pump();
  }
  return model->AtEnd();
}

// Taps a row of the grid that is in sight; false when it is not.
inline bool TapGridRow(QTableView* grid, int row) {
  const QRect rect = grid->visualRect(grid->model()->index(row, 1));
  if (!grid->viewport()->rect().contains(rect.center())) return false;
  Press(grid->viewport(), rect.center());
  Release(grid->viewport(), rect.center());
  Pump();
  return true;
}

class MenuDialogTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->hide();
    Pump();
    boxes_.reset();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }

  // Runs execute while act drives the dialog of type T in its host; a
  // dialog act left open is cancelled. execute's answer.
  template <typename T>
  static bool Run(const std::function<void(T*)>& act, const std::function<bool()>& execute) {
    bool acted = false;
    WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
      T* d = host->findChild<T*>();
      ASSERT_NE(d, nullptr);
      acted = true;
      act(d);
      if (host->isVisible() && host->ModalResult() == mrNone) Tap(d->CancelButton());
    });
    const bool result = execute();
    EXPECT_TRUE(acted) << "the dialog never showed";
    return result;
  }

  static void Type(QLineEdit* edit, const std::string& text) { TypeInto(edit, text); }

  // The texts of the message boxes shown since the last call.
  std::vector<std::string> TakeMessages() {
    std::vector<std::string> texts;
    for (const auto& s : boxes_->Shown) {
      EXPECT_EQ(s.Caption, "Notice");
      texts.push_back(s.Text);
    }
    boxes_->Shown.clear();
    return texts;
  }

  std::unique_ptr<TScriptedMessageDialogs> boxes_;
};

}  // namespace varnel::test
