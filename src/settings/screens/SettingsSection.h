#pragma once
// What the settings host asks of every section frame: its texts in the
// screen language (then its layout), its stored values into the controls
// each time it is shown, its placement for the current size, and a word
// when another section is shown instead.
namespace varnel {

class ISettingsSection {
 public:
  virtual ~ISettingsSection() = default;
  virtual void ApplyLanguageStrings() = 0;
  virtual void LoadSection() = 0;
  virtual void LayoutSection() = 0;
  virtual void LeaveSection() {}
};

}  // namespace varnel
