#pragma once
// The local socket through which a second copy of the program asks the first
// one to bring its main window to the front.
#include <QObject>
#include <functional>
#include <string>

#include "core/startup/AppSingleInstance.h"

class QLocalServer;

namespace varnel {

// Socket path of an instance key, in this user's runtime folder.
std::string InstanceSocketPath(const std::string& key);

// The later copy's side: connects and asks; true when the first copy answered.
class TLocalSocketActivator : public IInstanceActivator {
 public:
  bool Activate(const std::string& instanceKey) override;
};

// The first copy's side: listens and calls onActivate for every request.
class TInstanceActivationServer : public QObject {
  Q_OBJECT
 public:
  TInstanceActivationServer(const std::string& instanceKey, std::function<void()> onActivate,
                            QObject* parent = nullptr);
  bool IsListening() const;

 private:
  void HandleConnection();
  QLocalServer* server_;
  std::function<void()> onActivate_;
};

}  // namespace varnel
