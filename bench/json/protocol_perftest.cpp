// In-process throughput of revori's JSON library on the generated get_tree reply: parsing
// alone, the indented writer alone (into a sink that discards), and both, as `revori get-tree`
// does them. Every figure is in MB of reply text per second (1 MB = 10^6 bytes), whichever
// text the step reads or writes, so the three compare directly.
//
// json_protocol_perftest [--mb=1,16] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/protocol.h"
#include "reply_generator.h"

namespace {

namespace protocol = revori::protocol;
using Parsed = revori::Result<protocol::Document, protocol::ParseError>;

// Why a reply did not parse, for the benchmark's error line.
std::string error_text(const protocol::ParseError& error) {
  const auto* read_error = std::get_if<protocol::ReadError>(&error);
  return read_error != nullptr ? read_error->text() : "out of memory";
}

constexpr std::uint64_t kSeed = 1;  // the seed run.sh uses for its files

class DiscardingSink : public protocol::TextSink {
 public:
  bool write(std::string_view block) override {
    bytes_ += block.size();
    return true;
  }
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

void count_reply_bytes(benchmark::State& state, std::size_t reply_bytes) {
  state.counters["MB"] = benchmark::Counter(
      static_cast<double>(reply_bytes) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

// The reply's data member, which revori prints; the benchmark stops when there is none.
std::optional<protocol::Value> data_of(Parsed& result, benchmark::State& state) {
  if (!result.ok()) {
    state.SkipWithError(error_text(result.error()).c_str());
    return std::nullopt;
  }
  std::optional<protocol::Value> data = result.value().root().find("data");
  if (!data) state.SkipWithError("the reply has no data member");
  return data;
}

// Copying the text in and freeing the document are left out of the timing: neither is the
// reader's work (revori reads the reply straight into the buffer that it hands over).
void parse(benchmark::State& state, const std::string& reply) {
  std::optional<Parsed> previous;
  for (auto _ : state) {
    state.PauseTiming();
    previous.reset();
    std::string text = reply;
    state.ResumeTiming();
    previous.emplace(protocol::parse(std::move(text)));
    benchmark::DoNotOptimize(previous->ok());
  }
  if (previous && !previous->ok()) state.SkipWithError(error_text(previous->error()).c_str());
  count_reply_bytes(state, reply.size());
}

void write_indented(benchmark::State& state, const std::string& reply) {
  Parsed result = protocol::parse(reply);
  const std::optional<protocol::Value> data = data_of(result, state);
  if (!data) return;
  std::size_t written = 0;
  for (auto _ : state) {
    DiscardingSink sink;
    benchmark::DoNotOptimize(protocol::write_indented(*data, sink));
    written = sink.bytes();
  }
  state.counters["printed bytes"] = static_cast<double>(written);
  count_reply_bytes(state, reply.size());
}

void parse_and_write(benchmark::State& state, const std::string& reply) {
  std::optional<Parsed> previous;
  for (auto _ : state) {
    state.PauseTiming();
    previous.reset();
    std::string text = reply;
    state.ResumeTiming();
    previous.emplace(protocol::parse(std::move(text)));
    const std::optional<protocol::Value> data = data_of(*previous, state);
    if (!data) break;
    DiscardingSink sink;
    benchmark::DoNotOptimize(protocol::write_indented(*data, sink));
  }
  count_reply_bytes(state, reply.size());
}

// The sizes in MB from a leading --mb=1,16 argument, which is taken out of the arguments.
std::vector<std::size_t> sizes_from(int& argc, char** argv) {
  std::vector<std::size_t> sizes = {1, 16};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mb=", 5) != 0) continue;
    sizes.clear();
    for (const char* p = argv[i] + 5; *p != '\0';) {
      char* end = nullptr;
      const std::size_t mb = std::strtoull(p, &end, 10);
      if (end == p) break;
      sizes.push_back(mb);
      p = *end == ',' ? end + 1 : end;
    }
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    break;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::size_t> sizes = sizes_from(argc, argv);
  std::vector<std::unique_ptr<const std::string>> replies;
  for (std::size_t mb : sizes) {
    const std::string& reply = *replies.emplace_back(
        std::make_unique<const std::string>(revori::bench::generate_reply(mb * 1'000'000, kSeed)));
    // Built step by step: g++ 12 warns falsely (-Wrestrict) about "/" + std::to_string(...).
    std::string suffix = "/";
    suffix += std::to_string(mb);
    suffix += "MB";
    benchmark::RegisterBenchmark(("parse" + suffix).c_str(), parse, std::cref(reply))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("write_indented" + suffix).c_str(), write_indented,
                                 std::cref(reply))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("parse_and_write" + suffix).c_str(), parse_and_write,
                                 std::cref(reply))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
