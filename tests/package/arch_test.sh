# `make test-arch`, on the package that `make arch` built into OUT and the .deb of
# `make package` (bash arch_test.sh OUT VERSION DEB): each holds the files of
# packaging/installed-files as its distribution lays them out (tests/package/listing.sh), listed
# here side by side, file by file; pacman reads the package's name, version, architecture,
# licence and dependencies; and pacman installs it into a scratch root, where its programs run
# (tests/package/session.sh) and man finds both pages beside them, and removes it again, leaving
# no file of it behind.
source "$(dirname "$0")/../install/lib.sh"
source "$(dirname "$0")/listing.sh"
source "$(dirname "$0")/session.sh"
out=$build_dir
version=$2
deb=$(realpath "$3")
source_dir=$(cd "$here/../.." && pwd)
need bsdtar pacman dpkg-deb man
packages=("$out"/revori-"$version"-1-*.pkg.tar.*)
package=${packages[0]}
readme_names "the .deb" "sudo apt install ./${deb#"$source_dir"/}"
package_in_tree=${package#"$source_dir"/}
readme_names "the Arch package" "sudo pacman -U ${package_in_tree%.pkg.tar.*}.pkg.tar.*"

expect "files in the Arch package, with their modes" "$(packaged_as arch)" \
  "$(bsdtar -tvf "$package" | regular_files)"
expect "files in the .deb, with their modes" "$(packaged_as deb)" \
  "$(dpkg-deb -c "$deb" | regular_files)"
echo "== the files of make install, the .deb and the Arch package, side by side"
{
  echo "mode make-install .deb Arch"
  paste -d' ' <(installed_files) <(installed_files | packaged_path deb | cut -d' ' -f2) \
    <(installed_files | packaged_path arch | cut -d' ' -f2)
  package_additions deb | sed 's/$/ -/; s/ / - /'
  package_additions arch | sed 's/ / - - /'
} | awk '
  { line[NR] = $0; for (i = 1; i <= NF; i++) if (length($i) > width[i]) width[i] = length($i) }
  END { for (n = 1; n <= NR; n++) { split(line[n], f, " ")
          printf "%-*s  %-*s  %-*s  %s\n", width[1], f[1], width[2], f[2], width[3], f[3], f[4] } }'

# pacman reads the package as it would install it, with a database of its own (empty).
mkdir "$scratch/pacman-db"
expect "pacman -Qip: name, version, architecture, licence and dependencies" \
  "revori:$version-1:$(uname -m):MIT:gcc-libs  glibc" \
  "$(pacman --dbpath "$scratch/pacman-db" -Qip "$package" |
    awk -F' *: ' '$1 ~ /^(Name|Version|Architecture|Licenses|Depends On)$/ {
      printf "%s%s", sep, $2; sep = ":" }')"

# pacman installs the package into a scratch root, and removes it. The root has no other package,
# so nothing there provides the C and C++ libraries that kiv-sim needs: --nodeps twice (it runs
# with this system's).
scratch_root_runner
root=$scratch/root
pacman_in_root() {
  "${as_root[@]}" pacman --root "$root" --dbpath "$root/var/lib/pacman" --noconfirm \
    --noprogressbar "$@" >"$scratch/pacman.log" 2>&1 || { cat "$scratch/pacman.log"; return 1; }
}
mkdir -p "$root/var/lib/pacman"
pacman_in_root --upgrade --nodeps --nodeps "$package"
expect "pacman -Q revori in the root" "revori $version-1" \
  "$(pacman --root "$root" --dbpath "$root/var/lib/pacman" -Q revori 2>&1)"
check_session "the installed programs" "$(run_session "$root/usr/bin")"
expect "man -w finds both pages beside the programs" \
  "$root/usr/share/man/man1/revori.1.gz"$'\n'"$root/usr/share/man/man1/kiv-sim.1.gz" \
  "$(env -i HOME="$scratch" PATH="$root/usr/bin:/usr/bin:/bin" man -w revori kiv-sim 2>&1)"

pacman_in_root --remove revori
expect "files left in the root after pacman -R, but pacman's database" "" \
  "$(cd "$root" && find . ! -type d ! -path './var/lib/pacman/*' | LC_ALL=C sort)"
finish
