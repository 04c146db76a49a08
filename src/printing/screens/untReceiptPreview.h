#pragma once
// A printed document on screen as it comes out of the receipt printer: a
// white strip of paper with the text on its columns in a monospace face,
// QR lines as QR symbols and barcode lines as Code 39 bars. Three uses: look
// and let the caller print (Print closes with OK), reprint an order's
// receipt or kitchen ticket with an audit row per press, and print one copy
// on a given printer. Print never closes the last two; problems are told in
// a message box.
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "core/AppQrCode.h"
#include "printing/PrinterEncoding.h"
#include "printing/PrinterTypes.h"
#include "ui/AppForm.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

// Prints the document; false with the reason in error.
using TReceiptPreviewPrintHandler = std::function<bool(std::string& error)>;

// The paper: painted by the form, scrolled by the wheel.
class TReceiptPaperBox : public QWidget {
  Q_OBJECT
 public:
  explicit TReceiptPaperBox(QWidget* parent = nullptr) : QWidget(parent) {}
  std::function<void(QPainter& canvas)> OnPaint;
  std::function<void(int notches)> OnWheel;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
};

class TfrmReceiptPreview : public TAppForm {
  Q_OBJECT
 public:
  enum class TMode { None, PrintReturns, Reprint, Profile };

  static constexpr int kHeaderHeight = 48;
  static constexpr int kBottomHeight = 60;
  static constexpr int kNoteHeight = 44;
  static constexpr int kMinColumns = 24;

  explicit TfrmReceiptPreview(QWidget* parent = nullptr);
  ~TfrmReceiptPreview() override;

  // Modal; true when the user pressed Print.
  static bool ShowPreview(QWidget* owner, const std::string& previewText, const TPrintBytes& bytes);
  // Modal; every Print reprints (through the handler when given) and writes
  // an audit row.
  static void ShowPreviewWithReprint(QWidget* owner, const std::string& previewText,
                                     const TReceiptPreviewPrintHandler& handler, const std::string& printerScope,
                                     const std::string& reprintType, const std::string& tableOrderId,
                                     const std::string& orderId, const std::string& targetType,
                                     const TPrintBytes& bytes);
  // Modal; Print sends one copy to the profile.
  static void ShowPreviewForProfile(QWidget* owner, const std::string& previewText, const std::string& note,
                                    const TPrinterProfile& profile, bool printAllowed, const std::string& title,
                                    const TPrintBytes& bytes);
  // The printer of a scope ("receipt", blank, or "kitchen" falling back to
  // the receipt printer, which then is the resolved scope); true when usable.
  static bool ResolvePrinter(const std::string& scope, TPrinterProfile& profile, std::string& resolvedScope);

  // What the entry points set up before showing the form.
  void SetupPrintReturns(const std::string& previewText, const TPrintBytes& bytes);
  void SetupReprint(const std::string& previewText, const TReceiptPreviewPrintHandler& handler,
                    const std::string& printerScope, const std::string& reprintType, const std::string& tableOrderId,
                    const std::string& orderId, const std::string& targetType, const TPrintBytes& bytes);
  void SetupProfile(const std::string& previewText, const std::string& note, const TPrinterProfile& profile,
                    bool printAllowed, const std::string& title, const TPrintBytes& bytes);

  // Splits and measures the text and sizes the window to it.
  void SetContent(const std::string& text);
  void LayoutControls();
  void PrintClicked();
  void ScrollBy(int delta);
  void PaintPaper(QPainter& canvas);

  TMode Mode() const { return FMode; }
  const std::vector<std::string>& Lines() const { return FLines; }
  int Columns() const { return FColumns; }
  // The font's own advance of one column, fractional as the font measures it.
  double CharWidth() const { return FCharWidth; }
  int LineHeight() const { return FLineHeight; }
  int PaperWidth() const { return FPaperWidth; }
  int PaperHeight() const { return FPaperHeight; }
  int ContentWidth() const;
  int ScrollOffset() const { return FScrollOffset; }
  int MaxScroll() const;
  // -1 for a line that shows no QR symbol.
  int QrIndexOf(int line) const { return FLineQr[static_cast<size_t>(line)]; }
  const std::string& BarcodeOf(int line) const { return FLineBarcode[static_cast<size_t>(line)]; }
  int QrModuleSize(int qrIndex) const { return FQrModule[static_cast<size_t>(qrIndex)]; }

  TReceiptPaperBox* PaperArea() const { return FPaper; }
  TAppPanel* HeaderPanel() const { return pnlHeader; }
  TAppPanel* ContentPanel() const { return pnlContent; }
  TAppPanel* BottomPanel() const { return pnlBottom; }
  QLabel* TitleLabel() const { return lblTitle; }
  QLabel* PrinterLabel() const { return FPrinterLabel; }
  QLabel* NoteLabel() const { return FNoteLabel; }
  TAppTileButton* PrintButton() const { return btnPrint; }
  TAppTileButton* CloseButton() const { return btnClose; }
  TAppTileButton* ScrollUpButton() const { return FScrollUp; }
  TAppTileButton* ScrollDownButton() const { return FScrollDown; }
  int FrameWidth() const { return FFrameWidth; }

  // The Code 39 pattern of a character: nine elements, bar first, true for
  // wide; false for a character Code 39 has no pattern for.
  static bool Code39Pattern(char c, bool (&wide)[9]);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void ApplyTheme();
  void SizeWindow();
  void PlaceFrame();
  void UpdateScrollButtons();
  void PrintForReprint();
  void PrintForProfile();
  void WriteAudit(const std::string& result, const std::string& comment);
  void DrawBarcode(QPainter& canvas, const std::string& payload, int left, int top);

  TAppPanel* pnlBackground = nullptr;
  TAppPanel* pnlHeader = nullptr;
  QLabel* lblTitle = nullptr;
  TAppPanel* pnlContent = nullptr;
  QPlainTextEdit* memPreview = nullptr;
  TAppPanel* pnlBottom = nullptr;
  TAppTileButton* btnClose = nullptr;
  TAppTileButton* btnPrint = nullptr;
  TReceiptPaperBox* FPaper = nullptr;
  TAppTileButton* FScrollUp = nullptr;
  TAppTileButton* FScrollDown = nullptr;
  QLabel* FPrinterLabel = nullptr;
  QLabel* FNoteLabel = nullptr;
  QWidget* FDivider = nullptr;

  std::vector<std::string> FLines;
  TPrintBytes FBytes;
  TMode FMode = TMode::None;
  // Reprint.
  std::string FTargetType;
  std::string FOrderId;
  std::string FTableOrderId;
  std::string FReprintType;
  std::string FPrinterScope;
  TReceiptPreviewPrintHandler FPrintHandler;
  // Profile.
  TPrinterProfile FProfile;

  int FColumns = kMinColumns;
  double FCharWidth = 1;
  int FLineHeight = 1;
  std::vector<int> FLineTop;
  std::vector<int> FLineQr;
  std::vector<std::string> FLineBarcode;
  std::vector<TAppQrCode> FQr;
  std::vector<int> FQrModule;
  // What the bytes print beyond the text mirror: the lines printed in double
  // width (and double height), and, for a receipt printed as one picture,
  // that picture.
  std::vector<char> FLineDoubleWidth;
  std::vector<char> FLineDoubleHeight;
  QImage FRaster;
  int FPaperWidth = 0;
  int FPaperHeight = 0;
  int FScrollOffset = 0;
  TColor FContentColor = 0;
  int FFrameWidth = 1;

  QPoint FDragStart;
  QPoint FDragWindowStart;
  bool FDragging = false;
};

}  // namespace varnel
