#pragma once
// The beep and the taskbar flash for tests: installs itself, records each,
// and says whether the window is in front as the test scripts it.
#include <string>
#include <vector>

#include "ui/AppAttention.h"

namespace varnel::test {

class TRecordingAttention : public IAppAttention {
 public:
  TRecordingAttention() { SetAppAttention(this); }
  ~TRecordingAttention() override { SetAppAttention(nullptr); }

  bool Foreground = false;
  int Beeps = 0;
  int Flashes = 0;
  // "beep" and "flash" in the order they came.
  std::vector<std::string> Events;

  bool IsForeground(QWidget*) override { return Foreground; }
  void Beep() override {
    ++Beeps;
    Events.push_back("beep");
  }
  void Flash(QWidget*) override {
    ++Flashes;
    Events.push_back("flash");
  }
  void Clear() {
    Beeps = Flashes = 0;
    Events.clear();
  }
};

}  // namespace varnel::test
