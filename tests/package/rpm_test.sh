# `make test-rpm`, on what `make rpm` built into OUT (bash rpm_test.sh OUT VERSION): rpmlint, with
# packaging/rpmlint.toml, reports nothing on the binary RPM, the source RPM and the recipe; the
# RPM holds the files of packaging/installed-files as rpm distributions lay them out
# (tests/package/listing.sh); and rpm installs it into a scratch root, where revori and kiv-sim,
# stripped, run (tests/package/session.sh) and man finds both pages beside them, and removes it
# again, leaving no file of it behind.
source "$(dirname "$0")/../install/lib.sh"
source "$(dirname "$0")/listing.sh"
source "$(dirname "$0")/session.sh"
out=$build_dir
version=$2
source_dir=$(cd "$here/../.." && pwd)
need rpm rpmlint man file
packages=("$out"/RPMS/*/revori-"$version"-*.rpm)
sources=("$out"/SRPMS/revori-"$version"-*.src.rpm)
rpm=${packages[0]}
# Debian's rpm warns that it is not dpkg as it queries, installs and removes, unless told it is
# wanted (its --initdb takes no such option).
debian=''
if rpm --help 2>/dev/null | grep -- --force-debian >/dev/null; then debian=--force-debian; fi

readme_names "the RPM" "sudo dnf install ./${rpm#"$source_dir"/}"

echo "== rpmlint"
status=0
rpmlint -c "$source_dir/packaging/rpmlint.toml" "$rpm" "${sources[0]}" \
  "$source_dir/packaging/revori.spec" >"$scratch/rpmlint.log" 2>&1 || status=$?
cat "$scratch/rpmlint.log"
expect "rpmlint: exit status and messages" "0:" \
  "$status:$(grep -E '^[^ ]+: [EW]: ' "$scratch/rpmlint.log" || true)"

# rpm adds a link from each program's build-id to the program (/usr/lib/.build-id/): left out.
listing=$(rpm $debian -qp --queryformat '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm")
expect "files in the RPM, with their modes" "$(packaged_as rpm)" \
  "$(grep -v ' /usr/lib/\.build-id/' <<<"$listing" | regular_files)"
expect "the RPM's build-id links, one per program" "2" \
  "$(grep -c '^l[^ ]* /usr/lib/\.build-id/' <<<"$listing" || true)"

# The root has no other package, so nothing there provides the C and C++ libraries that kiv-sim
# needs: --nodeps (it runs with this system's).
scratch_root_runner
root=$scratch/root
rpm_in_root() { "${as_root[@]}" rpm --root "$root" --dbpath /var/lib/rpm "$@"; }
mkdir -p "$root"
rpm_in_root --initdb
rpm_in_root $debian --install --nodeps "$rpm"
architecture=$(rpm $debian -qp --queryformat '%{ARCH}' "$rpm")
expect "rpm -q revori in the root" "revori-$version-1.$architecture" \
  "$(rpm_in_root $debian --query revori)"
check_session "the installed programs" "$(run_session "$root/usr/bin")"
# Stripped as the .deb's are: file(1) ends its description with whether a symbol table is left.
expect "the installed programs, as file(1) sees them" $'revori: stripped\nkiv-sim: stripped' \
  "$(for program in revori kiv-sim; do
       echo "$program: $(file -b "$root/usr/bin/$program" | sed 's/.*, //')"
     done)"
expect "man -w finds both pages beside the programs" \
  "$root/usr/share/man/man1/revori.1.gz"$'\n'"$root/usr/share/man/man1/kiv-sim.1.gz" \
  "$(env -i HOME="$scratch" PATH="$root/usr/bin:/usr/bin:/bin" man -w revori kiv-sim 2>&1)"

rpm_in_root $debian --erase revori
expect "rpm -q revori in the root after rpm -e" "package revori is not installed" \
  "$(rpm_in_root $debian --query revori 2>&1 || true)"
expect "files left in the root after rpm -e, but rpm's database" "" \
  "$(cd "$root" && find . ! -type d ! -path './var/lib/rpm/*' | LC_ALL=C sort)"
finish
