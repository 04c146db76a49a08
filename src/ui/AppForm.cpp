#include "ui/AppForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>

#include "core/AppLog.h"
#include "core/PlatformSeams.h"
#include "i18n/UiText.h"
#include "ui/AppBaseButton.h"

namespace varnel {

namespace {
TApplicationExceptionHandler gExceptionHandler;
// A character a key-press handler typed instead passes the previews once.
bool gSendingReplacedKey = false;
}

void SetApplicationExceptionHandler(TApplicationExceptionHandler handler) { gExceptionHandler = std::move(handler); }

void HandleApplicationException(const std::exception& e, const std::string& action) {
  LogLine("Application exception" + (action.empty() ? std::string() : " in " + action) + ": " + e.what());
  if (gExceptionHandler) gExceptionHandler(e, action);
}

TAppForm::TAppForm(QWidget* parent) : QDialog(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

TAppForm::~TAppForm() {
  if (FKeyPreview && qApp) qApp->removeEventFilter(this);
}

void TAppForm::SetColor(TColor value) {
  if (FColor == value) return;
  FColor = value;
  update();
}

void TAppForm::SetBorderless(bool value) {
  Qt::WindowFlags f = windowFlags();
  f.setFlag(Qt::FramelessWindowHint, value);
  if (f != windowFlags()) setWindowFlags(f);
}

int TAppForm::PixelsPerInch() const { return ControlPixelsPerInch(const_cast<TAppForm*>(this)); }

void TAppForm::SetKeyPreview(bool value) {
  if (FKeyPreview == value) return;
  FKeyPreview = value;
  if (value)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

void TAppForm::SetActiveControl(QWidget* control) {
  FActiveControl = control;
  if (control && isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus) control->setFocus();
}

bool TAppForm::CloseQuery() { return OnCloseQuery ? OnCloseQuery(this) : true; }

void TAppForm::DoClose() {
  if (OnClose) OnClose(this);
}

void TAppForm::SetModalResult(int value) {
  FModalResult = value;
  emit ModalResultChanged(value);
  if (value == mrNone || !FInModal || FEnding) return;
  if (!CloseQuery()) {
    FModalResult = mrNone;
    emit ModalResultChanged(mrNone);
    return;
  }
  DoClose();
  FEnding = true;
  QDialog::done(value);
  FEnding = false;
}

int TAppForm::ShowModal() {
  FModalResult = mrNone;
  FInModal = true;
  exec();
  FInModal = false;
  if (FModalResult == mrNone) FModalResult = mrCancel;
  return FModalResult;
}

void TAppForm::done(int result) {
  if (FEnding) {
    QDialog::done(result);
    return;
  }
  // Code that ends the dialog the Qt way goes through the form's rules.
  SetModalResult(result == QDialog::Accepted ? mrOk : (result == QDialog::Rejected ? mrCancel : result));
  if (!FInModal && result != mrNone) hide();
}

void TAppForm::reject() {
  if (FInModal) {
    if (FModalResult == mrNone) FModalResult = mrCancel;
    FEnding = true;
    QDialog::done(FModalResult);
    FEnding = false;
  } else {
    hide();
  }
}

void TAppForm::closeEvent(QCloseEvent* event) {
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  DoClose();
  if (FInModal && FModalResult == mrNone) FModalResult = mrCancel;
  event->accept();
  reject();
}

void TAppForm::ClickControl(QWidget* control) {
  if (!control || !control->isVisible() || !control->isEnabled()) return;
  if (!QMetaObject::invokeMethod(control, "Click")) QMetaObject::invokeMethod(control, "click");
}

// A modal dialog that names no cancel control still has one when a button
// on it reads "Cancel" or "Close" in either language: Escape presses it, as
// a person expects of every dialog.
QWidget* TAppForm::EscapeControl() const {
  if (FCancelControl) return FCancelControl.data();
  if (!FEscapeByCaption || (!FInModal && !isModal())) return nullptr;
  static const TUiTextPair kCaptions[] = {{"취소", "Cancel"}, {"닫기", "Close"}};
  for (TAppBaseButton* b : findChildren<TAppBaseButton*>()) {
    if (b->window() != this || !b->isVisibleTo(this) || !b->isEnabled()) continue;
    const std::string caption = b->Caption().trimmed().toStdString();
    for (const TUiTextPair& c : kCaptions)
      if (caption == c.Korean || caption == c.English) return b;
  }
  return nullptr;
}

void TAppForm::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && FDefaultControl) {
    ClickControl(FDefaultControl);
    event->accept();
    return;
  }
  if (key == Qt::Key_Escape) {
    if (QWidget* control = EscapeControl()) {
      ClickControl(control);
      event->accept();
      return;
    }
  }
  // No Escape-closes-the-dialog of QDialog: forms close only as they say.
  event->ignore();
}

bool TAppForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool handled = type == QEvent::KeyPress ? (OnKeyDown || OnKeyPress) : (type == QEvent::KeyRelease && OnKeyUp);
  if (!FKeyPreview || !handled || gSendingReplacedKey) return QDialog::eventFilter(watched, event);
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || !isVisible() || !(w == this || isAncestorOf(w))) return QDialog::eventFilter(watched, event);
  if (FPreviewExclusion && (w == FPreviewExclusion || FPreviewExclusion->isAncestorOf(w)))
    return QDialog::eventFilter(watched, event);
  // Once per key: at the widget that receives it first.
  QWidget* focus = QApplication::focusWidget();
  const bool focusInside = focus && (focus == this || isAncestorOf(focus));
  if (focusInside ? (w != focus) : (w != this)) return QDialog::eventFilter(watched, event);
  auto* ke = static_cast<QKeyEvent*>(event);
  int key = ke->key();
  if (type == QEvent::KeyRelease) {
    // A held key repeats its key-down only; its key-up comes once.
    if (ke->isAutoRepeat()) return QDialog::eventFilter(watched, event);
    OnKeyUp(this, key, ke->modifiers());
    return key == 0;
  }
  if (OnKeyDown) {
    OnKeyDown(this, key, ke->modifiers());
    if (key == 0) return true;
  }
  if (!OnKeyPress || ke->text().isEmpty()) return false;
  const QChar typed = ke->text().at(0);
  QChar ch = typed;
  OnKeyPress(this, ch);
  if (ch.isNull()) return true;
  if (ch == typed) return false;
  QKeyEvent replaced(QEvent::KeyPress, key, ke->modifiers(), QString(ch), ke->isAutoRepeat(), ke->count());
  gSendingReplacedKey = true;
  QCoreApplication::sendEvent(watched, &replaced);
  gSendingReplacedKey = false;
  return true;
}

void TAppForm::paintEvent(QPaintEvent*) {
  QColor c = ToQColor(FColor);
  if (!c.isValid()) return;
  QPainter p(this);
  p.fillRect(rect(), c);
}

void TAppForm::PlaceByPosition() {
  if (FPosition == TFormPosition::Designed || !isWindow()) return;
  QRect area;
  QWidget* main = ApplicationMainForm();
  if (FPosition == TFormPosition::MainFormCenter && main && main != this && main->isVisible()) {
    area = main->frameGeometry();
  } else {
    TMonitorInfo m;
    if (GetPrimaryMonitor(m)) area = ToQRect(m.WorkArea);
  }
  if (area.isEmpty()) return;
  const QSize outer = frameGeometry().size();
  move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
}

void TAppForm::showEvent(QShowEvent* event) {
  if (isWindow()) PlaceByPosition();
  QDialog::showEvent(event);
  if (FActiveControl && FActiveControl->isEnabled() && FActiveControl->focusPolicy() != Qt::NoFocus)
    FActiveControl->setFocus();
  if (OnShow) OnShow(this);
}

}  // namespace varnel
