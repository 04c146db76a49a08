#pragma once
// An application-wide or per-object event filter that runs a function.
#include <QEvent>
#include <QObject>

#include <functional>

namespace varnel {

class TAppEventHook : public QObject {
 public:
  using TFilter = std::function<bool(QObject* watched, QEvent* event)>;
  TAppEventHook(QObject* parent, TFilter filter) : QObject(parent), FFilter(std::move(filter)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override { return FFilter(watched, event); }

 private:
  TFilter FFilter;
};

}  // namespace varnel
