# `make test-release`, on the tarballs that `make release` wrote into OUT (bash release_test.sh
# OUT VERSION): SHA256SUMS checks them, each one unpacked with README.md's line run as written
# from a clone's top in a fresh home (`mkdir -p ~/.local && tar -C ~/.local ... -xf
# build-release/TARBALL`) holds the files of packaging/installed-files with their modes and
# nothing else, its programs are static and built for its machine, and they work there: man and
# bash-completion find what they need beside the programs, and a session of revori against the
# tarball's own kiv-sim (tests/package/session.sh; under qemu-user for aarch64 and s390x) prints
# the same bytes on every machine, and ends as it must.
source "$(dirname "$0")/../install/lib.sh"
source "$(dirname "$0")/listing.sh"
source "$(dirname "$0")/session.sh"
out=$build_dir
version=$2
bash_completion=/usr/share/bash-completion/bash_completion
need readelf sha256sum man bash "$bash_completion" qemu-aarch64 qemu-s390x

# Each machine, with readelf's name for it and the emulator that runs its programs here.
machines=(x86_64 aarch64 s390x)
declare -A elf_machine=([x86_64]="Advanced Micro Devices X86-64" [aarch64]=AArch64
  [s390x]="IBM S/390")
declare -A emulator=([x86_64]="" [aarch64]=qemu-aarch64 [s390x]=qemu-s390x)

tarballs=$(for machine in "${machines[@]}"; do echo "revori-$version-$machine-linux.tar.gz"; done)
expect "the tarballs that SHA256SUMS names" "$(LC_ALL=C sort <<<"$tarballs")" \
  "$(awk '{ print $2 }' "$out/SHA256SUMS")"
(cd "$out" && sha256sum --check --strict --quiet SHA256SUMS) ||
  expect "sha256sum --check SHA256SUMS" "no mismatch" "a mismatch"

# README.md's line for a machine's tarball.
unpack_line() {
  echo "mkdir -p ~/.local && tar -C ~/.local --strip-components=1 -xf" \
    "build-release/revori-$version-$1-linux.tar.gz"
}
readme_names "the tarball line" "$(unpack_line "${machines[0]}")"
# The clone's top, as far as the line needs it.
clone=$scratch/clone
mkdir -p "$clone"
ln -s "$out" "$clone/build-release"

reference=''
# A user's session: a home, its ~/.local/bin leading the system's PATH, no MANPATH, no XDG_*.
as_user() { env -i HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" LANG=C.UTF-8 "$@"; }

for machine in "${machines[@]}"; do
  name=revori-$version-$machine-linux
  # README.md's line, in a fresh home of the machine's own.
  home=$scratch/$machine
  prefix=$home/.local
  mkdir -p "$home"
  (cd "$clone" && HOME=$home bash -c "$(unpack_line "$machine")") ||
    expect "$machine: README.md's line" "status 0" "status $?"

  expect "$machine: the tarball's files, with their modes" "$(packaged_as release "$name")" \
    "$(tar -tvzf "$out/$name.tar.gz" | regular_files)"
  for program in revori kiv-sim; do
    expect "$machine: $program's machine, and its program interpreter (none: static)" \
      "${elf_machine[$machine]}:" \
      "$(readelf -hW "$prefix/bin/$program" | sed -n 's/^ *Machine: *//p'):$(
        readelf -lW "$prefix/bin/$program" | sed -n 's/.*Requesting program interpreter: //p')"
  done
  if [[ $machine != "${machines[0]}" ]]; then
    diff -r "$scratch/${machines[0]}/.local/share" "$prefix/share" >"$scratch/share.diff" ||
      expect "$machine: share/ as in the ${machines[0]} tarball" "" "$(cat "$scratch/share.diff")"
  fi

  # Found as README.md says, with ~/.local/bin on PATH: man-db looks for pages beside it, and
  # bash-completion in ~/.local/share.
  expect "$machine: man -w finds both pages" \
    "$prefix/share/man/man1/revori.1"$'\n'"$prefix/share/man/man1/kiv-sim.1" \
    "$(as_user man -w revori kiv-sim 2>&1)"
  expect "$machine: bash-completion's loader finds the completion" "complete -F _revori revori" \
    "$(as_user bash --norc --noprofile -c "source $bash_completion
      _completion_loader revori; complete -p revori" 2>&1)"

  transcript=$(run_session "$prefix/bin" "${emulator[$machine]}")
  if [[ -z $reference ]]; then
    reference=$transcript
    check_session "$machine" "$transcript"
  else
    expect "$machine: the session prints what it prints on ${machines[0]}" "$reference" \
      "$transcript"
  fi
done
finish
