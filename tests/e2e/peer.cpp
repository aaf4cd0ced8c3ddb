#include "peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace revori::e2e {
namespace {

constexpr int kWaitMilliseconds = 10000;
constexpr int kPeekRounds = 2000;

bool wait_readable(int descriptor) {
  pollfd entry = {descriptor, POLLIN, 0};
  return poll(&entry, 1, kWaitMilliseconds) == 1;
}

// Appends what arrives until a line feed has been read, or to end of stream with `to_end`.
// Notes in `received` when the client kept silent too long.
void receive(int descriptor, std::string& received, bool to_end) {
  char buffer[65536];
  while (to_end || received.find('\n') == std::string::npos) {
    if (!wait_readable(descriptor)) {
      received += "[peer: timed out]";
      return;
    }
    const ssize_t count = recv(descriptor, buffer, sizeof buffer, 0);
    if (count <= 0) return;
    received.append(buffer, static_cast<std::size_t>(count));
  }
}

// Waits until the whole request line sits in the socket, without taking it out.
void wait_for_unread_line(int descriptor) {
  char buffer[65536];
  for (int round = 0; round < kPeekRounds; ++round) {
    if (!wait_readable(descriptor)) return;
    const ssize_t count = recv(descriptor, buffer, sizeof buffer, MSG_PEEK);
    if (count <= 0 || std::memchr(buffer, '\n', static_cast<std::size_t>(count)) != nullptr) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// False when the client has gone; the test judges what it printed.
bool send_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

// A bound, not yet listening, close-on-exec socket at `path`, or -1.
int bind_socket(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

bool leave_stale_socket(const std::string& path) {
  const int descriptor = bind_socket(path);
  if (descriptor < 0) return false;
  close(descriptor);
  return true;
}

Peer::Peer(std::string path, PeerScript script)
    : path_(std::move(path)), script_(std::move(script)) {
  listener_ = bind_socket(path_);
  if (listener_ >= 0 && listen(listener_, 4) != 0) {
    close(listener_);
    unlink(path_.c_str());
    listener_ = -1;
  }
  if (listener_ < 0) return;
  thread_ = std::thread([this] { serve(); });
}

Peer::~Peer() {
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) {
    close(listener_);
    unlink(path_.c_str());
  }
}

const std::string& Peer::received() {
  if (thread_.joinable()) thread_.join();
  return received_;
}

void Peer::serve() {
  const int connection =
      wait_readable(listener_) ? accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  if (connection < 0) {
    received_ = "[peer: no connection]";
    return;
  }
  switch (script_.start) {
    case PeerScript::Start::kCloseAtOnce:
      break;
    case PeerScript::Start::kCloseLeavingUnread:
      wait_for_unread_line(connection);
      break;
    case PeerScript::Start::kReadRequest:
      receive(connection, received_, /*to_end=*/false);
      do {
        bool sent = true;
        for (std::size_t i = 0; sent && i < script_.pieces.size(); ++i) {
          if (i > 0) std::this_thread::sleep_for(script_.pause);
          sent = send_all(connection, script_.pieces[i]);
        }
        // An endless script ends when the client closes, which the run's time limit bounds.
        if (!sent) break;
      } while (script_.endless);
      if (script_.end_stream) shutdown(connection, SHUT_WR);
      // The client must close once it has its line, without waiting for the end of the stream;
      // whatever else it sends until then is part of what it sent.
      receive(connection, received_, /*to_end=*/true);
      break;
  }
  close(connection);
}

}  // namespace revori::e2e
