# The installed man pages: groff and mandoc format both without a warning, man-db finds and
# renders them with MANPATH at the installed tree, revori(1) describes exactly the program's
# subcommands, and what belongs to an option of kiv-sim(1) is indented under it.
source "$(dirname "$0")/lib.sh"
need groff man col mandoc
prefix=$(install_build)
pages="$prefix/share/man/man1"

for page in revori kiv-sim; do
  expect "groff warnings for $page.1" "" "$(groff -man -Tutf8 -ww -z "$pages/$page.1" 2>&1)"
  # The title line has no date, so that a rebuild gives the same page: mandoc's one warning
  # (status 2), with the file and the place left out here.
  status=0
  warnings=$(mandoc -Tlint -W warning "$pages/$page.1" 2>&1) || status=$?
  expect "mandoc: exit status and warnings for $page.1" '2:WARNING: missing date, using "": TH' \
    "$status:$(sed 's/^mandoc: [^ ]* //' <<<"$warnings")"
  status=0
  errors=$(MANPATH="$prefix/share/man" MANWIDTH=80 timeout 20 man "$page" 2>&1 >/dev/null) || status=$?
  expect "man $page: exit status and standard error" "0:" "$status:$errors"
done

# The entries of COMMANDS sit at the section's first indentation level; their arguments deeper.
listed=$(MANWIDTH=200 timeout 20 man -l "$pages/revori.1" 2>/dev/null | col -b |
  awk '/^[A-Z]/ { on = ($0 == "COMMANDS"); next } on && /^       [^ ]/ { print $1 }')
expect "subcommands in revori(1)" "$(program_subcommands "$prefix")" "$listed"

# In OPTIONS of kiv-sim(1) only the options sit at the section's first indentation level; what
# describes one, the list of fault modes and the text after that list included, is deeper.
outdented=$(MANWIDTH=80 timeout 20 man -l "$pages/kiv-sim.1" 2>/dev/null | col -b |
  awk '/^[A-Z]/ { on = ($0 == "OPTIONS"); next } on && /^       [^ -]/')
expect "text of kiv-sim(1)'s OPTIONS at the options' level" "" "$outdented"
finish
