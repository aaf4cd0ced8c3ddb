// A load generator for kiv-sim: N connections in parallel, each a loop of whole exchanges
// (connect, send one request line, read the reply line, close), every reply checked against
// the first one. Prints exchanges per second and the latency of one exchange.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

using revori::platform::Descriptor;
using revori::platform::UnixAddress;

using Clock = std::chrono::steady_clock;

// Filled in by parse before any thread starts and only read afterwards, so the threads share it
// without a lock. The defaults make 8 * 10000 = 80000 timed exchanges.
struct Settings {
  std::string socket;
  UnixAddress address = {};
  int connections = 8;
  long exchanges = 10000;  // per connection
  std::string request = R"({"args":{},"command":"get_focused"})";
};

// One exchange; the reply line with its line feed, or empty on any failure.
std::string round_trip(const UnixAddress& address, const std::string& line) {
  const Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection.is_open()) return {};
  std::string reply;
  // MSG_NOSIGNAL turns a send to a closed peer into an error return; otherwise SIGPIPE would end
  // the whole run. A short send is not resumed but skips the reading.
  if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address.address),
                address.length) == 0 &&
      ::send(connection.get(), line.data(), line.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(line.size())) {
    char buffer[8192];
    // A stream socket may deliver the reply in pieces, so reading goes on until the last byte
    // received is a line feed. A signal only repeats the recv, while end of stream or another
    // error ends the loop.
    while (reply.empty() || reply.back() != '\n') {
      ssize_t n = ::recv(connection.get(), buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return reply;
}

bool parse(int argc, char** argv, Settings& settings) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--socket") {
      settings.socket = value;
    } else if (name == "--connections") {
      settings.connections = std::atoi(value);
    } else if (name == "--exchanges") {
      settings.exchanges = std::atol(value);
    } else if (name == "--request") {
      settings.request = value;
    } else {
      return false;
    }
  }
  // argc counts the program name, so an even argc means an option without its value: with argc 4
  // the loop handles one pair and never looks at argv[3]. atoi and atol give 0 for text that is
  // not a number, which the <= 0 tests reject.
  if (argc % 2 == 0 || settings.socket.empty() || settings.connections <= 0 ||
      settings.exchanges <= 0) {
    return false;
  }
  const auto address = revori::platform::unix_address(settings.socket);
  if (address.ok()) settings.address = address.value();
  return address.ok();
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!parse(argc, argv, settings)) {
    std::fprintf(stderr,
                 "usage: %s --socket PATH [--connections N] [--exchanges PER_CONNECTION] "
                 "[--request JSON]\n",
                 argv[0]);
    return 2;
  }
  std::string line = settings.request + "\n";

  // This untimed exchange sets the reference. Any non-empty reply will do, even one reporting an
  // error, so the request must be one whose reply stays the same between exchanges.
  std::string expected = round_trip(settings.address, line);
  if (expected.empty()) {
    std::fprintf(stderr, "no reply from %s\n", settings.socket.c_str());
    return 1;
  }

  std::atomic<long> wrong = 0;
  std::vector<std::vector<std::int64_t>> latencies(static_cast<std::size_t>(settings.connections));
  std::vector<std::thread> threads;
  Clock::time_point start = Clock::now();
  for (auto& mine : latencies) {
    // Each thread appends only to its own list, and the outer vector is never resized, so the
    // references stay valid without a lock. The counter is shared and therefore atomic.
    threads.emplace_back([&, &mine = mine] {
      mine.reserve(static_cast<std::size_t>(settings.exchanges));
      for (long i = 0; i < settings.exchanges; ++i) {
        Clock::time_point begin = Clock::now();
        bool right = round_trip(settings.address, line) == expected;
        // The time includes the comparison with the expected reply, and failed exchanges are
        // recorded too.
        mine.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin).count());
        if (!right) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<std::int64_t> all;
  for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  // Takes the sample at the truncated index, without interpolation: for 80000 samples, 0.99 *
  // 79999 = 79199.01 picks all[79199]. The list must be sorted and non-empty, which the positive
  // counts required by parse ensure. Dividing by 1000 turns nanoseconds into microseconds.
  auto percentile = [&](double p) {
    return static_cast<double>(
               all[static_cast<std::size_t>(p * static_cast<double>(all.size() - 1))]) /
           1000.0;
  };
  std::printf("connections:       %d\n", settings.connections);
  std::printf("exchanges:         %zu in %.2f s\n", all.size(), seconds);
  std::printf("exchanges/s:       %.0f\n", static_cast<double>(all.size()) / seconds);
  std::printf("latency median:    %.1f us\n", percentile(0.5));
  std::printf("latency p99:       %.1f us\n", percentile(0.99));
  std::printf("wrong or missing:  %ld\n", wrong.load());
  return wrong == 0 ? 0 : 1;
}
