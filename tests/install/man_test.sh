# The installed man pages: groff formats both without a warning, man-db finds and renders them
# with MANPATH at the installed tree, and revori(1) describes exactly the program's subcommands.
source "$(dirname "$0")/lib.sh"
need groff man col
prefix=$(install_build)
pages="$prefix/share/man/man1"

for page in revori kiv-sim; do
  expect "groff warnings for $page.1" "" "$(groff -man -Tutf8 -ww -z "$pages/$page.1" 2>&1)"
  status=0
  errors=$(MANPATH="$prefix/share/man" MANWIDTH=80 timeout 20 man "$page" 2>&1 >/dev/null) || status=$?
  expect "man $page: exit status and standard error" "0:" "$status:$errors"
done

# The entries of COMMANDS sit at the section's first indentation level; their arguments deeper.
listed=$(MANWIDTH=200 timeout 20 man -l "$pages/revori.1" 2>/dev/null | col -b |
  awk '/^[A-Z]/ { on = ($0 == "COMMANDS"); next } on && /^       [^ ]/ { print $1 }')
expect "subcommands in revori(1)" "$(program_subcommands "$prefix")" "$listed"
finish
