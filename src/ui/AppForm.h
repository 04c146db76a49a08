#pragma once
// The toolkit's form: a dialog window with the desktop toolkit's modal
// result (setting it ends a modal run once the close query agrees), a close
// query and close event, key preview, default and cancel controls, its own
// background colour and pixels per inch.
#include <QDialog>
#include <QPointer>

#include <exception>
#include <functional>
#include <string>

#include "ui/AppColor.h"
#include "ui/ControlCompat.h"
#include "core/MessageBoxCompat.h"

namespace varnel {

enum class TFormPosition { Designed, MainFormCenter, ScreenCenter };

class TAppForm : public QDialog, public IAppBackgroundSource {
  Q_OBJECT
 public:
  explicit TAppForm(QWidget* parent = nullptr);
  ~TAppForm() override;

  int ModalResult() const { return FModalResult; }
  // While the form runs modally a result other than mrNone ends the run,
  // provided the close query agrees (else the result goes back to mrNone).
  void SetModalResult(int value);
  // Runs the form modally; mrCancel when it was closed without a result.
  int ShowModal();
  bool InModalLoop() const { return FInModal; }

  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  void SetBorderless(bool value);
  void SetPosition(TFormPosition position) { FPosition = position; }
  void SetCaption(const QString& caption) { setWindowTitle(caption); }
  QString Caption() const { return windowTitle(); }
  void SetClientSize(int width, int height) { resize(width, height); }
  int PixelsPerInch() const;
  void SetPixelsPerInch(int ppi) { SetFormPixelsPerInch(this, ppi); }

  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool value);
  // Enter clicks the default control, Escape the cancel control.
  void SetDefaultControl(QWidget* control) { FDefaultControl = control; }
  QWidget* DefaultControl() const { return FDefaultControl.data(); }
  void SetCancelControl(QWidget* control) { FCancelControl = control; }
  QWidget* CancelControl() const { return FCancelControl.data(); }
  // What Escape presses: the cancel control, else on a modal form its
  // visible "Cancel" or "Close" button (unless turned off); nullptr for none.
  QWidget* EscapeControl() const;
  void SetEscapeByCaption(bool value) { FEscapeByCaption = value; }
  // Focused when the form shows.
  void SetActiveControl(QWidget* control);
  QWidget* ActiveControl() const { return FActiveControl.data(); }

  // Answers whether the form may close (true without a handler).
  std::function<bool(TAppForm* sender)> OnCloseQuery;
  std::function<void(TAppForm* sender)> OnClose;
  // With key preview, before the focused control: set Key to 0 to consume it.
  std::function<void(TAppForm* sender, int& key, Qt::KeyboardModifiers modifiers)> OnKeyDown;
  // The character of a key that went down and was not consumed (control
  // characters too: #13 Enter, #8 Backspace, #27 Escape). A null character
  // consumes it; another character is typed instead.
  std::function<void(TAppForm* sender, QChar& key)> OnKeyPress;
  std::function<void(TAppForm* sender, int& key, Qt::KeyboardModifiers modifiers)> OnKeyUp;
  std::function<void(TAppForm* sender)> OnShow;

  virtual bool CloseQuery();
  virtual void DoClose();
  // Key preview events of this receiver are left to another form (a hosted one).
  void SetPreviewExclusion(QWidget* inner) { FPreviewExclusion = inner; }

  TColor BackgroundColorForChildren() const override { return FColor; }

 signals:
  void ModalResultChanged(int result);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 public slots:
  void reject() override;
  void done(int result) override;

 private:
  void PlaceByPosition();
  void ClickControl(QWidget* control);

  int FModalResult = mrNone;
  bool FInModal = false;
  bool FEnding = false;
  TColor FColor = clBtnFace;
  TFormPosition FPosition = TFormPosition::Designed;
  bool FKeyPreview = false;
  bool FEscapeByCaption = true;
  QPointer<QWidget> FDefaultControl;
  QPointer<QWidget> FCancelControl;
  QPointer<QWidget> FActiveControl;
  QPointer<QWidget> FPreviewExclusion;
};

// Where an exception raised inside an event handler ends up: logged with the
// name of the action that raised it, and passed to the installed handler
// (the shell's exception display) when there is one.
using TApplicationExceptionHandler = std::function<void(const std::exception& e, const std::string& action)>;
void HandleApplicationException(const std::exception& e, const std::string& action = std::string());
void SetApplicationExceptionHandler(TApplicationExceptionHandler handler);

}  // namespace varnel
