/*
 * A second start connects to the first copy's local socket, sends one request line and waits for a
 * short reply; the first copy runs its callback and then answers. Both sides build the socket path
 * from the instance key, so they meet when key and runtime folder agree. A failure or timeout on
 * the asking side gives false.
 */
#include "shell/InstanceActivation.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "core/AppLog.h"
#include "core/PathUtils.h"

namespace varnel {

namespace {
constexpr const char* kRequest = "activate\n";
constexpr const char* kReply = "ok\n";
}  // namespace

std::string InstanceSocketPath(const std::string& key) {
  return IncludeTrailingPathDelimiter(TAppSingleInstance::RuntimeDirectory()) + "VarnelAI.instance." + key + ".sock";
}

bool TLocalSocketActivator::Activate(const std::string& instanceKey) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(InstanceSocketPath(instanceKey)));
  if (!socket.waitForConnected(500)) return false;
  socket.write(kRequest);
  if (!socket.waitForBytesWritten(500)) return false;
  // The reply may come in pieces, so reading goes on until 3 bytes, the length of kReply, are in
  // or 1500 ms pass without data.
  QByteArray reply;
  while (reply.size() < 3 && socket.waitForReadyRead(1500)) reply += socket.readAll();
  return reply == kReply;
}

TInstanceActivationServer::TInstanceActivationServer(const std::string& instanceKey, std::function<void()> onActivate,
                                                     QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), onActivate_(std::move(onActivate)) {
  const QString path = QString::fromStdString(InstanceSocketPath(instanceKey));
  // This process holds the instance lock, so a socket file left there is stale.
  QLocalServer::removeServer(path);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &TInstanceActivationServer::HandleConnection);
  if (!server_->listen(path))
    LogLine("AppSingleInstance: activation channel not available: " + server_->errorString().toStdString());
}

bool TInstanceActivationServer::IsListening() const { return server_->isListening(); }

void TInstanceActivationServer::HandleConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // Part of a line stays buffered until the next readyRead; a complete line that is not the
      // request ends the connection without a reply.
      if (!socket->canReadLine()) return;
      if (socket->readLine() == kRequest) {
        if (onActivate_) onActivate_();
        socket->write(kReply);
        socket->flush();
      }
      socket->disconnectFromServer();
    });
  }
}

}  // namespace varnel
