#pragma once
// Controls of the settings sections are created in code with the names the
// sections know them by (tests and screenshots find them by those names).
#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QScrollArea>
#include <QWidget>

#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <variant>

#include "core/Database.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "ui/AppBaseButton.h"
#include "ui/AppForm.h"
#include "ui/AppPanel.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

template <typename T>
T* NewNamedControl(QWidget* parent, const char* name) {
  auto* control = new T(parent);
  control->setObjectName(name);
  return control;
}

// The colour of a control's text (labels, check boxes, edits).
inline void SetTextColorOf(QWidget* w, TColor color) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, ToQColor(color));
  p.setColor(QPalette::Text, ToQColor(color));
  w->setPalette(p);
}

// An input of a section (edit, spin box, combo, check or radio button) in
// "Segoe UI" 11 with the given text colour.
template <typename T>
T* NewSectionInput(QWidget* parent, const char* name, TColor color) {
  auto* input = NewNamedControl<T>(parent, name);
  input->setFont(MakeUiFont(11, false));
  SetTextColorOf(input, color);
  return input;
}

// Raises a section's flag (loading, laying out) for a scope and puts back
// what it was however the scope ends, so handlers fired by the section's own
// changes can tell them from the user's.
class TSectionFlagScope {
 public:
  explicit TSectionFlagScope(bool& flag) : FFlag(flag), FWas(flag) { FFlag = true; }
  ~TSectionFlagScope() { FFlag = FWas; }
  TSectionFlagScope(const TSectionFlagScope&) = delete;
  TSectionFlagScope& operator=(const TSectionFlagScope&) = delete;

 private:
  bool& FFlag;
  bool FWas;
};

// A word-wrapped section label in "Segoe UI" of the given size.
inline QLabel* NewSectionLabel(QWidget* parent, const char* name, int size, bool bold, TColor color) {
  auto* label = NewNamedControl<QLabel>(parent, name);
  label->setFont(MakeUiFont(size, bold));
  label->setWordWrap(true);
  SetTextColorOf(label, color);
  return label;
}

// A section's content scrolls vertically inside its frame: "scrollContent"
// fills the owner and holds the white root panel "pnlRoot", which it returns.
inline TAppPanel* NewSectionScroll(QWidget* owner, QScrollArea*& scroll) {
  scroll = NewNamedControl<QScrollArea>(owner, "scrollContent");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetAlign(scroll, TAlign::Client);
  TAppPanel* root = NewNamedPanel(nullptr, "pnlRoot", 0xFFFFFF);
  scroll->setWidget(root);
  QPalette vp = scroll->viewport()->palette();
  vp.setColor(QPalette::Window, Qt::white);
  scroll->viewport()->setPalette(vp);
  return root;
}

// Runs layout whenever the scroll area's viewport changes size: its scroll
// bar coming or going changes the width a section's page gets, without a
// resize of the section itself.
inline void RelayoutOnViewportResize(QScrollArea* scroll, std::function<void()> layout) {
  class TViewportResizeFilter : public QObject {
   public:
    TViewportResizeFilter(QObject* parent, std::function<void()> layout) : QObject(parent), FLayout(std::move(layout)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Resize) FLayout();
      return QObject::eventFilter(watched, event);
    }

   private:
    std::function<void()> FLayout;
  };
  scroll->viewport()->installEventFilter(new TViewportResizeFilter(scroll, std::move(layout)));
}

// The sections' button colours: blue for the main action, white otherwise.
inline void StyleSectionButton(TAppBaseButton* b, bool accent) {
  if (accent) {
    b->SetBaseColor(0x3B82F6);
    b->SetBorderColor(0x3B82F6);
    b->SetHoverColor(0x2578E9);
    b->SetPressedColor(0x1261D2);
    b->SetTextColor(0xFFFFFF);
  } else {
    b->SetBaseColor(0xFFFFFF);
    b->SetHoverColor(0xF3F4F6);
    b->SetPressedColor(0xE5E7EB);
    b->SetBorderColor(0xCBD5E1);
    b->SetTextColor(0x1F2937);
  }
}

// The printer sections' buttons.
inline TAppBaseButton* NewPrinterSectionButton(QWidget* parent, const char* name, bool accent) {
  auto* b = NewNamedControl<TAppBaseButton>(parent, name);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(MakeUiFont(11, accent));
  b->SetCornerRadius(10);
  StyleSectionButton(b, accent);
  return b;
}

// A failure a section's handler caught: its cause is logged under the
// action's name (the database's words go to the log, not to the staff), then
// the lead and the reason in the program's own words are shown with the
// warning look (a section whose failures read as errors passes mtError).
inline void ShowSettingsFailureWith(const std::string& action, const std::string& lead, const std::exception& e,
                                    int dialogType = mtWarning) {
  AppMessageDlg(lead + LoggedUserErrorText(action, e), dialogType, mbOK, 0);
}
// The same with what failed on a line of its own above the reason; the log
// names the section and what failed.
inline void ShowSettingsFailure(const std::string& section, const TUiTextPair& what, const std::exception& e,
                                int dialogType = mtWarning) {
  ShowSettingsFailureWith(section + " (" + what.English + ")", UiText(what) + "\n", e, dialogType);
}

// The writes of one change, in one transaction: a failure stores nothing,
// puts the section's controls back to the stored values and goes to the
// exception display with the action's name.
inline void StoreSettingChange(const std::string& action, const std::function<void()>& writes,
                               const std::function<void()>& restore) {
  try {
    DbWrite(writes);
  } catch (const std::exception& e) {
    if (restore) restore();
    HandleApplicationException(e, action);
  }
}

// One control's text in both languages, a row of a section's language
// strings: a label's or check box's text, a button's caption, an edit's
// placeholder (what an edit holds is the user's). Sections list their rows
// in one ApplySectionTexts call instead of a setter statement per control.
class TSectionText {
 public:
  template <typename TControl>
  TSectionText(TControl* control, const char* korean, const char* english)
      : TSectionText(control, TUiTextPair{korean, english}) {}
  template <typename TControl>
  TSectionText(TControl* control, const TUiTextPair& text) : FControl(Target(control)), FText(text) {}

  void Apply() const {
    const QString text = ToQ(UiText(FText));
    std::visit(
        [&text](auto* control) {
          using T = std::remove_pointer_t<decltype(control)>;
          if constexpr (std::is_same_v<T, TAppBaseButton>)
            control->SetCaption(text);
          else if constexpr (std::is_same_v<T, QLineEdit>)
            control->setPlaceholderText(text);
          else
            control->setText(text);
        },
        FControl);
  }

 private:
  using TTarget = std::variant<QLabel*, QAbstractButton*, TAppBaseButton*, QLineEdit*>;
  static TTarget Target(QLabel* label) { return label; }
  static TTarget Target(QAbstractButton* box) { return box; }
  static TTarget Target(TAppBaseButton* button) { return button; }
  static TTarget Target(QLineEdit* edit) { return edit; }

  TTarget FControl;
  TUiTextPair FText;
};

// Sets each row's text in the current language, in the order listed.
inline void ApplySectionTexts(std::initializer_list<TSectionText> texts) {
  for (const TSectionText& t : texts) t.Apply();
}

}  // namespace varnel
