#pragma once
// The main window. For now the shell around an empty workspace: it loads the
// UI language and theme, publishes itself for the single-instance guard,
// comes to the front when a second copy asks, and on its first show applies
// the display mode and starts the daily backup.
#include <QMainWindow>

namespace varnel {

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  // Restores a minimised window and raises it above the others.
  void BringToFront();
  bool FirstShowDone() const { return firstShowDone_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool firstShowDone_ = false;
};

}  // namespace varnel
