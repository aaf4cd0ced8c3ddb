// A stand-in window manager for the end-to-end tests: a thread that listens on a Unix socket,
// takes one connection and plays a script. Every wait is bounded, so a client that never comes
// or never closes fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace revori::e2e {

struct PeerScript {
  enum class Start {
    kReadRequest,         // read the request line, then answer
    kCloseAtOnce,         // close as soon as the connection is accepted
    kCloseLeavingUnread,  // wait for the whole request line, close without reading it
  };
  Start start = Start::kReadRequest;
  std::vector<std::string> pieces;     // sent one after another once the request is read
  std::chrono::milliseconds pause{0};  // between two pieces
  bool end_stream = false;             // shut the sending side down after the pieces
  bool endless = false;                // send the pieces over and over until the client closes
};

class Peer {
 public:
  // Listens at `path` at once and serves one connection on a thread.
  Peer(std::string path, PeerScript script);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool listening() const { return listener_.is_open(); }
  // Waits for the script to end, then returns every byte the client sent until it closed,
  // followed by "[peer: ...]" when the client did not connect, or did not close in time.
  const std::string& received();

 private:
  void serve();

  std::string path_;
  PeerScript script_;
  platform::Descriptor listener_;
  std::string received_;
  std::thread thread_;
};

// Binds a socket at `path` and closes it, leaving a socket file that refuses connections.
bool leave_stale_socket(const std::string& path);

// One reply made of one piece.
inline PeerScript answer(std::string reply) {
  PeerScript script;
  script.pieces.push_back(std::move(reply));
  return script;
}

}  // namespace revori::e2e
