// Card dialogs and the card-style message box: placement over the main
// window, dragging, the message layout rules, every button set answered by
// a tap, and the hook that routes AppMessageBox and AppMessageDlg to it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>

#include <thread>

#include "support/UiTestSupport.h"
#include "i18n/AppLanguage.h"
#include "i18n/UiText.h"
#include "support/FakeScreens.h"
#include "ui/AppMessageDialog.h"
#include "ui/AppOverlay.h"
#include "ui/AppTheme.h"
#include "ui/PopupHost.h"
#include "ui/QtMessageDialogs.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

class CardDialogTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    main = std::make_unique<QWidget>();
    main->setGeometry(0, 0, 800, 600);
    main->setStyleSheet("background: #F8FAFC;");
    main->show();
    test::Pump();
    SetApplicationMainForm(main.get());
    InstallCardMessageBox();
  }
  void TearDown() override {
    UninstallCardMessageBox();
    UninstallQtMessageDialogs();
    main.reset();
    FreeUiAssets();
    UiTest::TearDown();
  }
  // Builds a box the way Execute does, without showing it.
  static std::unique_ptr<TfrmAppMessageDialog> Build(const std::string& text, const std::string& caption,
                                                     unsigned flags) {
    auto box = std::make_unique<TfrmAppMessageDialog>();
    box->SetTexts(ToQ(caption), ToQ(text));
    box->AddButtonsFor(flags);
    box->LayoutMessage(ToQ(text), TfrmAppMessageDialog::IconKindOfFlags(flags));
    return box;
  }
  static QStringList Captions(TfrmAppMessageDialog* box) {
    QStringList out;
    for (auto* b : box->Buttons()) out << b->Caption();
    return out;
  }
  std::unique_ptr<QWidget> main;
};

TEST_F(CardDialogTest, ClampKeepsTheCardInsideItsHost) {
  const TRect host{100, 50, 900, 650};
  struct Case {
    int x, y, h, w;
    TPoint expected;
  } cases[] = {
      {300, 200, 200, 400, {300, 200}}, {0, 0, 200, 400, {100, 50}},    {800, 600, 200, 400, {500, 450}},
      {300, 200, 700, 900, {100, 50}},  {-50, 900, 100, 100, {100, 550}},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampCardPosition(host, c.x, c.y, c.h, c.w), c.expected) << c.x << "," << c.y;
}

TEST_F(CardDialogTest, HostIsTheMainWindowOrItsMonitorsWorkArea) {
  test::TFakeScreens screens;
  screens.Add(0, 0, 1920, 1080, 40, true);
  main->move(50, 40);
  test::Pump();
  EXPECT_EQ(GetCardHostRect(), ToTRect(QRect(main->mapToGlobal(QPoint(0, 0)), QSize(800, 600))));
  main->setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(GetCardHostRect(), (TRect{0, 0, 1920, 1040}));
  SetApplicationMainForm(nullptr);
  screens.List.clear();
  screens.Add(0, 0, 1280, 1024, 24, true);
  EXPECT_EQ(GetCardHostRect(), (TRect{0, 0, 1280, 1000}));
}

TEST_F(CardDialogTest, ShortMessagesAreCentredAndLineBreaksAlignLeft) {
  auto box = Build("저장했습니다.", "정보", MB_ICONINFORMATION);
  EXPECT_EQ(box->width(), 400);
  EXPECT_TRUE(box->MessageLabel()->alignment() & Qt::AlignHCenter);
  const int h = box->MessageLabel()->height();
  EXPECT_EQ(box->height(), 38 + h + 208);
  EXPECT_EQ(box->Icon()->geometry(), QRect(172, 28, 56, 56));
  EXPECT_EQ(box->TitleLabel()->geometry(), QRect(28, 100, 344, 30));
  EXPECT_EQ(box->MessageLabel()->geometry().top(), 138);
  EXPECT_EQ(box->Buttons().size(), 1u);
  EXPECT_EQ(box->Buttons()[0]->geometry(), QRect(28, box->height() - 80, 344, 56));

  auto broken = Build("저장했습니다.\n다시 여세요.", "정보", MB_ICONINFORMATION);
  EXPECT_TRUE(broken->MessageLabel()->alignment() & Qt::AlignLeft);
  auto shortBreak = Build("A\rB", "t", 0);
  EXPECT_TRUE(shortBreak->MessageLabel()->alignment() & Qt::AlignLeft);
}

TEST_F(CardDialogTest, LongMessagesWidenTheCardToItsLimit) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "카드 단말기 응답이 없습니다. The terminal did not answer. ";
  auto box = Build(text, "오류", MB_ICONERROR);
  EXPECT_EQ(box->width(), 640);
  EXPECT_EQ(box->MessageLabel()->width(), 584);
  EXPECT_TRUE(box->MessageLabel()->alignment() & Qt::AlignLeft);
  for (int n = 0; n < 3; ++n) text += text;
  auto huge = Build(text, "오류", MB_ICONERROR | MB_ABORTRETRYIGNORE);
  EXPECT_EQ(huge->width(), 640);
}

TEST_F(CardDialogTest, ButtonsFillTheInnerWidthAndBlankTitlesGoAway) {
  auto box = Build("저장할까요?", "   ", MB_ICONQUESTION | MB_YESNOCANCEL);
  ASSERT_EQ(box->Buttons().size(), 3u);
  const int W = box->width();
  const int inner = W - 56;
  const int bw = (inner - 24) / 3;
  EXPECT_EQ(box->Buttons()[0]->geometry(), QRect(28, box->height() - 80, bw, 56));
  EXPECT_EQ(box->Buttons()[1]->x(), 28 + bw + 12);
  EXPECT_EQ(box->Buttons()[2]->geometry().right() + 1, W - 28);  // the last one takes the remainder
  EXPECT_FALSE(box->TitleLabel()->isVisibleTo(box.get()));
  EXPECT_EQ(box->MessageLabel()->y(), 100);
  EXPECT_EQ(box->height(), box->MessageLabel()->height() + 208);
}

TEST_F(CardDialogTest, EachButtonSetInOrderWithItsDefault) {
  struct Case {
    unsigned flags;
    QStringList captions;
    int closed;
  } cases[] = {
      {MB_OK, {"확인"}, IDOK},
      {MB_OKCANCEL, {"취소", "확인"}, IDCANCEL},
      {MB_ABORTRETRYIGNORE, {"무시", "다시 시도", "중단"}, IDABORT},
      {MB_YESNOCANCEL, {"취소", "아니오", "예"}, IDCANCEL},
      {MB_YESNO, {"아니오", "예"}, IDNO},
      {MB_RETRYCANCEL, {"확인"}, IDOK},
      {0x0F, {"확인"}, IDOK},
  };
  for (const auto& c : cases) {
    auto box = Build("x", "t", c.flags);
    EXPECT_EQ(Captions(box.get()), c.captions) << c.flags;
    EXPECT_EQ(box->Result(), c.closed) << c.flags;
    // The last button is the primary one.
    EXPECT_EQ(box->Buttons().back()->BaseColor(), 0x3B82F6u);
    if (box->Buttons().size() > 1) {
      EXPECT_EQ(box->Buttons().front()->BaseColor(), 0xFFFFFFu);
    }
  }
  SetAppLang(TAppLang::English);
  auto english = Build("x", "t", MB_ABORTRETRYIGNORE);
  EXPECT_EQ(Captions(english.get()), (QStringList{"Ignore", "Retry", "Abort"}));
}

TEST_F(CardDialogTest, EveryButtonAnswersWithItsIdentifier) {
  struct Case {
    unsigned flags;
    std::vector<int> ids;
  } cases[] = {
      {MB_OK, {IDOK}},
      {MB_OKCANCEL, {IDCANCEL, IDOK}},
      {MB_ABORTRETRYIGNORE, {IDIGNORE, IDRETRY, IDABORT}},
      {MB_YESNOCANCEL, {IDCANCEL, IDNO, IDYES}},
      {MB_YESNO, {IDNO, IDYES}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.ids.size(); ++i) {
      test::WhenModalShows<TfrmAppMessageDialog>([i](TfrmAppMessageDialog* box) { test::Tap(box->Buttons()[i]); });
      EXPECT_EQ(AppMessageBox(nullptr, "주문을 취소할까요?", "확인", MB_ICONQUESTION | c.flags), c.ids[i])
          << c.flags << " button " << i;
    }
  }
}

TEST_F(CardDialogTest, ClosingWithoutAButtonGivesTheSetsDefault) {
  struct Case {
    unsigned flags;
    int expected;
  } cases[] = {{MB_OK, IDOK},           {MB_OKCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT},
               {MB_YESNOCANCEL, IDCANCEL}, {MB_YESNO, IDNO},     {MB_RETRYCANCEL, IDOK}};
  for (const auto& c : cases) {
    test::WhenModalShows<TfrmAppMessageDialog>([](TfrmAppMessageDialog* box) { box->close(); });
    EXPECT_EQ(AppMessageBox(nullptr, "x", "t", c.flags), c.expected) << c.flags;
  }
  // Escape is no shortcut of the box: it stays until a button or close.
  test::WhenModalShows<TfrmAppMessageDialog>([](TfrmAppMessageDialog* box) {
    QTest::keyClick(box, Qt::Key_Escape);
    test::Pump();
    if (box->isVisible()) test::Tap(box->Buttons()[1]);
  });
  EXPECT_EQ(AppMessageBox(nullptr, "x", "t", MB_YESNO), IDYES);
}

// A card dialog as the screens build theirs: an edit, its own Cancel or
// Close button and a primary one, no cancel control named.
class TSampleCard : public TAppCardDialog {
 public:
  explicit TSampleCard(const std::string& cancelCaption) {
    resize(360, 220);
    edit = new QLineEdit(this);
    edit->setGeometry(20, 20, 200, 32);
    cancel = AddButton(ToQ(cancelCaption), false);
    cancel->setGeometry(20, 150, 140, 44);
    cancel->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
    ok = AddButton(ToQ(UiText("확인", "OK")), true);
    ok->setGeometry(200, 150, 140, 44);
    ok->OnClick = [this](TAppBaseButton*) { SetModalResult(mrOk); };
    SetActiveControl(edit);
  }
  QLineEdit* edit = nullptr;
  TAppTileButton* cancel = nullptr;
  TAppTileButton* ok = nullptr;
};

TEST_F(CardDialogTest, EscapePressesADialogsCancelOrCloseButton) {
  struct TCase {
    const char* Caption;
    bool CancelShown;
    int Expected;
  } cases[] = {{"취소", true, mrCancel}, {"Cancel", true, mrCancel}, {" 닫기 ", true, mrCancel},
               {"Close", true, mrCancel}, {"Cancel", false, mrOk},   {"Later", true, mrOk}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    TSampleCard card(c.Caption);
    card.cancel->setVisible(c.CancelShown);
    bool stayed = false;
    test::WhenModalShows<TAppCardDialog>([&stayed](TAppCardDialog* shown) {
      auto* d = static_cast<TSampleCard*>(shown);
      QTest::keyClick(d->edit, Qt::Key_Escape);
      test::Pump();
      stayed = d->isVisible();
      if (stayed) test::Tap(d->ok);
    });
    EXPECT_EQ(card.ShowCardModal(), c.Expected);
    EXPECT_EQ(stayed, c.Expected == mrOk);
  }
  // Not running modally, the form leaves Escape alone.
  TSampleCard idle("Cancel");
  EXPECT_EQ(idle.EscapeControl(), nullptr);
  idle.SetCancelControl(idle.ok);
  EXPECT_EQ(idle.EscapeControl(), idle.ok) << "a named cancel control always counts";
}

TEST_F(CardDialogTest, EscapeReachesTheCancelButtonOfAHostedForm) {
  TSampleCard content("취소");
  TAppPopupHostForm host;
  bool stayed = true;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    QTest::keyClick(h, Qt::Key_Escape);
    test::Pump();
    stayed = h->isVisible();
    if (stayed) h->SetModalResult(mrOk);
  });
  EXPECT_EQ(host.Execute(&content), mrCancel);
  EXPECT_FALSE(stayed);
}

TEST_F(CardDialogTest, MessageDlgShowsTheCardForItsFiveSetsAndTheToolkitOtherwise) {
  InstallQtMessageDialogs();
  struct Case {
    TMsgDlgButtons buttons;
    int tap;  // button index, left to right
    int expected;
  } cases[] = {
      {mbYesNo, 1, mrYes},       {mbYesNo, 0, mrNo},          {mbOK, 0, mrOk},
      {mbOKCancel, 0, mrCancel}, {mbYesNoCancel, 1, mrNo},    {mbAbortRetryIgnore, 1, mrRetry},
      {mbAbortRetryIgnore, 0, mrIgnore},
  };
  for (const auto& c : cases) {
    QString title;
    test::WhenModalShows<TfrmAppMessageDialog>([&](TfrmAppMessageDialog* box) {
      title = box->TitleLabel()->text();
      test::Tap(box->Buttons()[static_cast<size_t>(c.tap)]);
    });
    EXPECT_EQ(AppMessageDlg("재고가 부족합니다.", mtWarning, c.buttons, 0), c.expected) << c.buttons;
    EXPECT_EQ(title, "경고");
  }
  // Custom type: the notice title with the warning icon.
  int kind = -1;
  QString title;
  test::WhenModalShows<TfrmAppMessageDialog>([&](TfrmAppMessageDialog* box) {
    kind = box->IconKind();
    title = box->TitleLabel()->text();
    box->close();
  });
  EXPECT_EQ(AppMessageDlg("x", mtCustom, mbYesNo, 0), mrNo);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(title, "알림");

  // Any other set goes to the toolkit's own dialog.
  bool sawStandard = false;
  test::WhenModalShows<QMessageBox>([&](QMessageBox* box) {
    sawStandard = true;
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QMessageBox::YesRole) QTest::mouseClick(b, Qt::LeftButton);
  });
  EXPECT_EQ(AppMessageDlg("도움말을 볼까요?", mtConfirmation, mbYesNo | mbHelp, 0), mrYes);
  EXPECT_TRUE(sawStandard);

  // With the hook removed the five sets show the toolkit's question dialog.
  UninstallCardMessageBox();
  QStringList labels;
  test::WhenModalShows<QMessageBox>([&](QMessageBox* box) {
    for (QAbstractButton* b : box->buttons()) labels << b->text();
    box->reject();
  });
  AppMessageDlg("x", mtConfirmation, mbYesNo, 0);
  EXPECT_TRUE(labels.contains("예(&Y)"));
}

TEST_F(CardDialogTest, WorkerThreadsGetTheClosedAnswerInsteadOfABox) {
  int answer = 0;
  std::thread worker([&] { answer = AppMessageBox(nullptr, "x", "sync", MB_YESNO); });
  worker.join();
  EXPECT_EQ(answer, IDNO);
  EXPECT_NE(ReadLog().find("AppMessageBox: called off the UI thread, answered as closed: sync"), std::string::npos);
}

TEST_F(CardDialogTest, CardIsCentredOverTheMainWindowAboveADimSheet) {
  main->move(60, 30);
  test::Pump();
  QRect card, sheet;
  bool sheetInMain = false, sheetWindow = true, shadow = false;
  QImage desktop;
  test::WhenModalShows<TfrmAppMessageDialog>([&](TfrmAppMessageDialog* box) {
    test::Pump();
    card = box->geometry();
    sheet = box->DimSheet() ? box->DimSheet()->Rect() : QRect();
    sheetInMain = box->DimSheet() && box->DimSheet()->LayerIn(main.get());
    sheetWindow = box->DimSheet() && box->DimSheet()->OuterWindow();
    shadow = box->CardShadow() && box->CardShadow()->IsShown();
    desktop = test::SaveDesktopScreenshot(QRect(0, 0, 900, 700), "card-message-box-over-main");
    test::Tap(box->Buttons()[0]);
  });
  AppMessageBox(nullptr, "테이블 3번 주문을 저장했습니다.", "저장 완료", MB_ICONINFORMATION);
  const QRect host(main->mapToGlobal(QPoint(0, 0)), main->size());
  EXPECT_EQ(sheet, host);
  // The sheet is a layer of the main window: no see-through window needed.
  EXPECT_TRUE(sheetInMain);
  EXPECT_FALSE(sheetWindow);
  EXPECT_TRUE(shadow);
  EXPECT_EQ(card.left(), (host.width() - card.width()) / 2 + host.left());
  EXPECT_EQ(card.top(), (host.height() - card.height()) / 2 + host.top());

  // The main window shows through, darkened by black at 110 of 255; the
  // card lies on top, and its shadow darkens the sheet a little more.
  ASSERT_FALSE(desktop.isNull());
  const QColor dimmed = desktop.pixelColor(host.left() + 20, host.top() + 20);
  EXPECT_NEAR(dimmed.red(), 0xF8 * 145 / 255, 2);
  EXPECT_NEAR(dimmed.blue(), 0xFC * 145 / 255, 2);
  EXPECT_EQ(desktop.pixelColor(card.left() + 4, card.top() + 4), QColor(Qt::white));
  const int below = desktop.pixelColor(card.center().x(), card.bottom() + 3).red();
  EXPECT_LT(below, dimmed.red() - 20);
  EXPECT_GT(below, 40);
  EXPECT_EQ(desktop.pixelColor(host.right() + 10, host.top() + 10), QColor(0x60, 0x70, 0x80));  // not dimmed
}

TEST_F(CardDialogTest, MinimisedMainWindowCentresOnItsMonitor) {
  test::TFakeScreens screens;
  screens.Add(0, 0, 1920, 1080, 40, true);
  main->setWindowState(Qt::WindowMinimized);
  QRect card;
  test::WhenModalShows<TfrmAppMessageDialog>([&](TfrmAppMessageDialog* box) {
    card = box->geometry();
    box->close();
  });
  AppMessageBox(nullptr, "x", "t", 0);
  EXPECT_EQ(card.left(), (1920 - card.width()) / 2);
  EXPECT_EQ(card.top(), (1040 - card.height()) / 2);
}

TEST_F(CardDialogTest, DragByTitleOrIconStopsAtTheEdgesButNeverByAButton) {
  QPoint before, afterDrag, afterFar, afterButton;
  test::WhenModalShows<TfrmAppMessageDialog>([&](TfrmAppMessageDialog* box) {
    before = box->pos();
    auto drag = [](QWidget* w, QPoint delta) {
      const QPoint start = w->mapToGlobal(w->rect().center());
      QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
      QMouseEvent move(QEvent::MouseMove, QPointF(w->mapFromGlobal(start + delta)), QPointF(start + delta),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w, &move);
      QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFromGlobal(start + delta));
    };
    drag(box->TitleLabel(), QPoint(-40, 25));
    afterDrag = box->pos();
    drag(box->Icon(), QPoint(-5000, -5000));
    afterFar = box->pos();
    QTest::mousePress(box->Buttons()[0], Qt::LeftButton);
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 200), box->Buttons()[0]->mapToGlobal(QPointF(200, 200)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box->Buttons()[0], &move);
    afterButton = box->pos();
    QTest::mouseRelease(box->Buttons()[0], Qt::LeftButton, {}, QPoint(200, 200));
    box->close();
  });
  AppMessageBox(nullptr, "주문을 보낼까요?", "주방 전송", MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(afterDrag, before + QPoint(-40, 25));
  const QPoint hostTopLeft = main->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(afterFar, hostTopLeft);
  EXPECT_EQ(afterButton, afterFar);
}

TEST_F(CardDialogTest, IconColoursByKindAndTheme) {
  struct Case {
    TAppUiTheme theme;
    unsigned icon;
    QRgb circle;
  } cases[] = {
      {TAppUiTheme::Classic, MB_ICONINFORMATION, 0xEFF6FF}, {TAppUiTheme::Classic, MB_ICONWARNING, 0xFEF3C7},
      {TAppUiTheme::Classic, MB_ICONERROR, 0xFEF2F2},       {TAppUiTheme::Scoreboard, MB_ICONERROR, 0xD63A30},
      {TAppUiTheme::Storybook, MB_ICONQUESTION, 0x9CCBEB},  {TAppUiTheme::Storybook, MB_ICONWARNING, 0xFFAE33},
  };
  for (const auto& c : cases) {
    SetUiTheme(c.theme, false);
    auto box = Build("x", "t", c.icon);
    QImage img = box->Icon()->grab().toImage();
    EXPECT_EQ(img.pixel(28, 6) & 0xFFFFFF, c.circle) << static_cast<int>(c.theme) << "/" << c.icon;
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, TAppCardDialog::BackgroundColor());  // outside the circle
  }
}

TEST_F(CardDialogTest, CaptionsFitInBothLanguagesAndEveryTheme) {
  struct Sample {
    const char* text;
    const char* caption;
    unsigned flags;
  } samples[] = {
      {"결제를 취소할까요? 카드 승인도 함께 취소됩니다.", "결제 취소", MB_YESNO | MB_ICONQUESTION},
      {"프린터와 연결할 수 없습니다.\n케이블을 확인하세요.", "인쇄 오류", MB_ABORTRETRYIGNORE | MB_ICONERROR},
      {"저장하지 않은 변경이 있습니다.", "", MB_YESNOCANCEL | MB_ICONWARNING},
      {"영업을 마감했습니다.", "정보", MB_OK | MB_ICONINFORMATION},
  };
  const TAppUiTheme themes[] = {TAppUiTheme::Classic, TAppUiTheme::Scoreboard, TAppUiTheme::Storybook};
  for (TAppLang lang : {TAppLang::Korean, TAppLang::English}) {
    SetAppLang(lang);
    for (TAppUiTheme theme : themes) {
      SetUiTheme(theme, false);
      int n = 0;
      for (const auto& s : samples) {
        std::string text = lang == TAppLang::Korean ? s.text : "The printer does not answer. Check its cable.";
        std::string caption = lang == TAppLang::Korean ? s.caption : (s.caption[0] ? "Print error" : "");
        auto box = Build(text, caption, s.flags);
        for (TAppTileButton* b : box->Buttons()) {
          QFont f = b->font();
          EXPECT_LE(MeasureTextWidth(&f, b->Caption()) + 16, b->width()) << FromQ(b->Caption());
          EXPECT_GE(b->height(), QFontMetrics(f).height());
        }
        QFont tf = box->TitleLabel()->font();
        EXPECT_LE(MeasureTextWidth(&tf, box->TitleLabel()->text()), box->TitleLabel()->width());
        EXPECT_GE(box->TitleLabel()->height(), QFontMetrics(tf).height());
        EXPECT_GE(box->MessageLabel()->height(), box->MessageLabel()->heightForWidth(box->MessageLabel()->width()));
        box->show();
        test::Pump();
        test::SaveScreenshot(box.get(), "card-message-box-" + std::string(lang == TAppLang::Korean ? "ko" : "en") +
                                            "-" + UiThemeToText(theme) + "-" + std::to_string(n++));
        box->hide();
      }
    }
  }
}

TEST_F(CardDialogTest, CardButtonsInTheirStatesForEveryTheme) {
  std::vector<test::TStateSheetRow> rows;
  std::vector<std::unique_ptr<TAppCardDialog>> cards;
  for (TAppUiTheme theme : {TAppUiTheme::Classic, TAppUiTheme::Scoreboard, TAppUiTheme::Storybook}) {
    SetUiTheme(theme, false);
    auto card = std::make_unique<TAppCardDialog>();
    const QColor surface = ToQColor(TAppCardDialog::BackgroundColor());
    TAppCardDialog* raw = card.get();
    for (bool primary : {true, false}) {
      rows.push_back({[raw, primary, theme](QWidget* parent) -> QWidget* {
                        SetUiTheme(theme, false);
                        TAppTileButton* b = raw->AddButton(QString::fromUtf8(primary ? "예 · Yes" : "아니오 · No"), primary);
                        b->setParent(parent);
                        b->resize(170, 56);
                        return b;
                      },
                      surface});
    }
    cards.push_back(std::move(card));
  }
  test::SaveStateSheet(rows, "card-buttons-states");
  SetUiTheme(TAppUiTheme::Storybook, false);
  TAppCardDialog story;
  EXPECT_EQ(story.AddButton("x", true)->BaseColor(), 0x7FCC8Bu);
  EXPECT_EQ(story.AddButton("x", false)->BaseColor(), 0xFFFDF8u);
  EXPECT_EQ(TAppCardDialog::BorderWidth(), 2);
}

}  // namespace
}  // namespace varnel
