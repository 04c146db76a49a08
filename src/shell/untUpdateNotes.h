#pragma once
// Shown once after the program was updated and started again: a card with
// a round check mark, "The update is installed", the version now running
// and its release notes (bullets and blank lines made even) in a read-only
// box of at most 240 pixels, and an OK button. Enter and Escape close it.
#include <QLabel>
#include <QRect>
#include <QTextEdit>

#include <string>

#include "ui/AppCardDialog.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmUpdateNotes : public TAppCardDialog {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 480;
  static constexpr int kMaxNotesHeight = 240;
  static constexpr int kMinNotesHeight = 40;

  explicit TfrmUpdateNotes(QWidget* owner = nullptr);

  // Creates, fills and lays out the dialog, shows it modally as a card and frees it.
  static void ShowNotes(QWidget* owner, const std::string& version, const std::string& notes);
  // The notes as shown: a leading version heading dropped, "- " and "* "
  // bullets drawn as "•", blank lines never first, last or repeated.
  static std::string ExtractReleaseNotes(const std::string& version, const std::string& notes);

  void ApplyTexts(const std::string& version, const std::string& notes);
  void LayoutControls();

  TAppPaintBox* IconBox() const { return FIcon; }
  QLabel* TitleLabel() const { return FTitleLabel; }
  QLabel* VersionLabel() const { return FVersionLabel; }
  QTextEdit* NotesBox() const { return FNotes; }
  TAppTileButton* OkButton() const { return FOkButton; }
  QRect NotesFrame() const { return FNotesFrame; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintIcon(QPainter& canvas, TAppPaintBox* box);

  TAppPaintBox* FIcon = nullptr;
  QLabel* FTitleLabel = nullptr;
  QLabel* FVersionLabel = nullptr;
  QTextEdit* FNotes = nullptr;
  TAppTileButton* FOkButton = nullptr;
  QRect FNotesFrame;
};

}  // namespace varnel
