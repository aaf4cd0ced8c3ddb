#!/usr/bin/env bash
# The documents agree with the tables they repeat: doc/protocol.md's request table, its list of
# the queries a restored kiv-sim answers, its section on the queries' data and its table of fault
# modes, and README.md's list of fault modes, each against the command table (src/cli) or kiv-sim's
# fault table (sim/fault.cpp) as revori-gen prints them. A command or mode added to a table and
# not to a document, or left in a document after leaving its table, fails here with the diff.
#   tables_test.sh SOURCE-DIR REVORI-GEN
set -uo pipefail
source_dir=$1
generator=$2
protocol=$source_dir/doc/protocol.md
readme=$source_dir/README.md

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$generator" doc-tables "$work/tables" || { echo "FAIL: $generator doc-tables"; exit 1; }

# The facts of one kind, as revori-gen prints them.
facts() { sed -n "s/^$1\t//p" "$work/tables"; }

# The rows of the Markdown table whose header line begins with $1, in the file $2, up to the first
# line that is not a row.
table_rows() {
  awk -v header="$1" '
    index($0, header) == 1 { inside = 1; getline; next }
    inside && /^\|/ { print; next }
    inside { exit }' "$2"
}

# The paragraph of $2 that begins with $1, on one line.
paragraph() {
  awk -v start="$1" 'BEGIN { RS = "" } index($0, start) == 1 { gsub(/\n/, " "); print; exit }' "$2"
}

# The text of a cell, without its backticks and the spaces around it.
trimmed() { sed -E 's/`//g; s/^ +//; s/ +$//' <<<"$1"; }

# The request table, "| `resize DIRECTION [AMOUNT]` | `resize` | `{"amount":...,...}` |", as
# "resize DIRECTION [AMOUNT] | resize | amount,direction": the members of "args" by name.
request_rows() {
  table_rows '| revori subcommand |' "$protocol" | while IFS='|' read -r _ usage wire args _; do
    members=$(grep -oE '"[a-z_]+":' <<<"$args" | tr -d '":' | paste -sd, -)
    echo "$(trimmed "$usage") | $(trimmed "$wire") | $members"
  done
}

# The sentence that names the queries a kiv-sim started from a layout answers alike.
restored_queries() {
  paragraph 'The restored `kiv-sim` answers' "$protocol" | sed 's/ as the first did.*//' |
    grep -oE '`[a-z_]+`' | tr -d '`' | sort
}

# The commands whose data has a paragraph of its own under "Data of the queries", one that
# begins with the command's wire name ("`get_tree`: the whole layout..."); the paragraphs on
# members ("`visible`: ...") are not commands.
data_sections() {
  awk '/^### Data of the queries$/ { inside = 1; next } /^#/ { inside = 0 }
       inside' "$protocol" | sed -nE 's/^`([a-z_]+)`: .*/\1/p' |
    grep -xF -f <(facts request | awk -F' [|] ' '{ print $2 }') | sort
}

fault_rows() {
  table_rows '| mode | kiv-sim does |' "$protocol" | while IFS='|' read -r _ mode _; do
    trimmed "$mode"
  done
}

# README's list of fault modes: the items "- `mode`: ..." after the line that introduces them.
readme_fault_modes() {
  awk '/^Its fault modes/ { inside = 1; next } inside && /^- `/ { print; next }
       inside && /^[^ -]/ && listed { exit } inside && /^- / { listed = 1 }' "$readme" |
    sed -nE 's/^- `([^`]+)`.*/\1/p'
}

failures=0
# compare WHAT EXPECTED-FILE ACTUAL-FILE
compare() {
  if ! diff -u --label "$1: from the tables" --label "$1: in the document" "$2" "$3"; then
    failures=$((failures + 1))
  fi
}
compare "doc/protocol.md, the request table (\"| revori subcommand |\")" \
  <(facts request) <(request_rows)
compare "doc/protocol.md, the queries that \"The restored \`kiv-sim\` answers\"" \
  <(facts query) <(restored_queries)
compare "doc/protocol.md, \"Data of the queries\" (a paragraph beginning \`name\`: each)" \
  <(facts query) <(data_sections)
compare "doc/protocol.md, the fault-mode table (\"| mode | kiv-sim does |\")" \
  <(facts fault) <(fault_rows)
compare "README.md, the fault modes (a list, \"- \`mode\`: ...\", after \"Its fault modes\")" \
  <(facts fault) <(readme_fault_modes)
[[ $failures -eq 0 ]] && echo "doc/protocol.md and README.md agree with the command and fault tables"
exit $((failures > 0))
