#include "peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "support/unix_socket.h"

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

}  // namespace

bool leave_stale_socket(const std::string& path) {
  return testing::bound_socket(path, /*listening=*/false).ok();
}

Peer::Peer(std::string path, PeerScript script)
    : path_(std::move(path)), script_(std::move(script)) {
  auto listener = testing::bound_socket(path_);
  if (!listener.ok()) return;
  listener_ = std::move(listener).value();
  thread_ = std::thread([this] { serve(); });
}

Peer::~Peer() {
  if (thread_.joinable()) thread_.join();
  if (listener_.is_open()) {
    listener_.close();
    unlink(path_.c_str());
  }
}

const std::string& Peer::received() {
  if (thread_.joinable()) thread_.join();
  return received_;
}

void Peer::serve() {
  const platform::Descriptor connection(
      wait_readable(listener_.get()) ? accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC)
                                     : -1);
  if (!connection.is_open()) {
    received_ = "[peer: no connection]";
    return;
  }
  switch (script_.start) {
    case PeerScript::Start::kCloseAtOnce:
      break;
    case PeerScript::Start::kCloseLeavingUnread:
      wait_for_unread_line(connection.get());
      break;
    case PeerScript::Start::kReadRequest:
      receive(connection.get(), received_, /*to_end=*/false);
      do {
        bool sent = true;
        for (std::size_t i = 0; sent && i < script_.pieces.size(); ++i) {
          if (i > 0) std::this_thread::sleep_for(script_.pause);
          sent = send_all(connection.get(), script_.pieces[i]);
        }
        // An endless script ends when the client closes, which the run's time limit bounds.
        if (!sent) break;
      } while (script_.endless);
      if (script_.end_stream) shutdown(connection.get(), SHUT_WR);
      // The client must close once it has its line, without waiting for the end of the stream;
      // whatever else it sends until then is part of what it sent.
      receive(connection.get(), received_, /*to_end=*/true);
      break;
  }
}

}  // namespace revori::e2e
