#pragma once
// The main window. For now the shell around an empty workspace: it publishes
// itself for the single-instance guard, comes to the front when a second copy
// asks, and starts the daily backup on its first show.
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
  void showEvent(QShowEvent* event) override;

 private:
  bool firstShowDone_ = false;
};

}  // namespace varnel
