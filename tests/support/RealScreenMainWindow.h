#pragma once
// A plain main window on a real X server, for the dialogs and popups that
// centre on the program's main form, the fixture that shows it, and the
// fixture of the dialogs' own real-screen tests.
#include <QPoint>
#include <QRect>

#include <initializer_list>
#include <memory>

#include <gtest/gtest.h>

#include "i18n/AppLanguage.h"
#include "support/RealScreen.h"
#include "support/RealScreenChecks.h"
#include "support/UiTestSupport.h"
#include "ui/AppForm.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {

class TRealScreenMainWindow : public TAppForm {
 public:
  explicit TRealScreenMainWindow(const QRect& geometry) {
    SetColor(0xF8FAFC);
    setGeometry(geometry);
  }
};

// Shows the main window on a desktop of a known colour, so a capture tells
// the desktop from the program's own pixels.
class RealScreenMainWindowTest : public UiDatabaseTest {
 protected:
  explicit RealScreenMainWindowTest(const QRect& geometry = QRect(40, 20, 1000, 700)) : geometry_(geometry) {}
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(OnRealXServer());
    SetDesktopColor(kDesktopColor);
    main_ = std::make_unique<TRealScreenMainWindow>(geometry_);
    main_->show();
    ASSERT_TRUE(WaitUntilShown(main_.get()));
    SetApplicationMainForm(main_.get());
  }
  void TearDown() override {
    SetApplicationMainForm(nullptr);
    main_.reset();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  std::unique_ptr<TRealScreenMainWindow> main_;

 private:
  QRect geometry_;
};

// The main window of the catalogue's and the tables' screens.
inline const QRect kLargeMainWindow(40, 20, 1024, 768);

// A dialog shown over the main window, in English: the capture is sound and
// the dialog centred on the window.
class RealScreenDialogTest : public RealScreenMainWindowTest {
 protected:
  explicit RealScreenDialogTest(const QRect& geometry = QRect(40, 20, 1000, 700))
      : RealScreenMainWindowTest(geometry) {}
  void SetUp() override {
    RealScreenMainWindowTest::SetUp();
    SetAppLang(TAppLang::English);
  }
  // Centred on the main window and sound on the screen.
  void ExpectHosted(const TDialogCapture& c) {
    ExpectCapture(c);
    ExpectCentredOver(c.Frame, OnScreen(main_.get()));
  }
  // The small edit forms (Cancel and a blue Save): their own colour in the
  // bottom-left corner, the Save button, the Cancel caption and the fields'
  // texts.
  template <typename T>
  static void NoteForm(T* d, TDialogCapture& c, std::initializer_list<QWidget*> texts) {
    c.Fill(d, QPoint(4, d->height() - 4), ToQColor(d->Color()), "the form's body");
    c.ButtonFill(d->OkButton(), d->OkButton()->Color(), "the Save button");
    c.Text(d->CancelButton(), "the Cancel caption");
    for (QWidget* w : texts) c.Text(w, FromQ(w->objectName()));
  }
};

}  // namespace varnel::test
