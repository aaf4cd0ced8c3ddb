// The facts that doc/protocol.md and README.md repeat from the command table and kiv-sim's fault
// table, one per line, for tests/docs/tables_test.sh to hold the documents against. Each line is
// a kind, a tab, and the fact as the documents show it, so that the test compares words rather
// than parses C++.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "generators.h"
#include "protocol/protocol.h"
#include "sim/fault.h"

namespace revori::gen {
namespace {

// A subcommand as the request table's first column writes it: "resize DIRECTION [AMOUNT]".
std::string usage_of(const cli::SubcommandDef& subcommand) {
  std::string out(subcommand.name);
  for (const cli::ArgumentDef& argument : subcommand.arguments) {
    out += argument.required ? " " : " [";
    out += argument.value_name;
    if (!argument.required) out += ']';
  }
  return out;
}

// The members of the request's "args", in the order revori writes them (sorted).
std::string argument_members_of(const cli::SubcommandDef& subcommand) {
  std::vector<std::string_view> ids;
  for (const cli::ArgumentDef& argument : subcommand.arguments) ids.push_back(argument.id);
  std::ranges::sort(ids);
  std::string out;
  for (std::string_view id : ids) {
    if (!out.empty()) out += ',';
    out += id;
  }
  return out;
}

}  // namespace

std::string document_tables(const cli::Cli& cli) {
  std::string requests;
  std::vector<std::string> queries;
  for (const cli::SubcommandDef& subcommand : cli.subcommands) {
    const std::string wire = protocol::wire_name(subcommand.name);
    requests += "request\t" + usage_of(subcommand) + " | " + wire + " | " +
                argument_members_of(subcommand) + "\n";
    if (subcommand.kind == cli::SubcommandKind::kQuery) queries.push_back(wire);
  }
  // The documents name the queries in the order their prose reads best; compared as a set.
  std::ranges::sort(queries);
  std::string out = requests;
  for (const std::string& query : queries) out += "query\t" + query + "\n";
  for (const sim::FaultMode& mode : sim::fault_modes()) {
    out += "fault\t" + sim::mode_usage(mode) + "\n";
  }
  return out;
}

}  // namespace revori::gen
