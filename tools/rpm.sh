#!/usr/bin/env bash
# `make rpm TARBALL OUT`: rpmbuild builds revori's binary and source RPMs from
# packaging/revori.spec and the source tarball of `make dist`, with OUT as its top directory
# (SOURCES, RPMS/<arch>, SRPMS; its log in OUT/rpmbuild.log).
set -euo pipefail
cd "$(dirname "$0")/.."
tarball=$1
out=$2
version=${tarball#revori-}
version=${version%.tar.gz}
spec=packaging/revori.spec

# The spec names the version, and its changelog's latest entry must be for it.
spec_version=$(sed -n 's/^Version: *//p' "$spec")
latest=$(sed -n '/^%changelog/{n;p;q}' "$spec")
if [[ $spec_version != "$version" || $latest != *" - $version-"* ]]; then
  echo "make rpm: $spec is for version $spec_version (latest changelog entry: $latest), but" \
    "CMakeLists.txt's project() for $version: update its Version and %changelog" >&2
  exit 1
fi

rm -rf -- "$out"
mkdir -p "$out/SOURCES" "$out/SPECS"
out=$(cd "$out" && pwd)
# The source RPM keeps the modes these files have here, which rpmlint wants to be 644, whatever
# the umask of the checkout.
install -m 644 "$tarball" "$out/SOURCES/"
install -m 644 "$spec" "$out/SPECS/"
# --nodeps: BuildRequires names an rpm distribution's packages, which the rpm database of any
# other machine (Debian's rpm keeps an empty one) does not hold.
# __brp_compress: rpmbuild compresses the man pages with brp-compress, a /bin/sh script that
# needs bash (`read -d`); /bin/sh is bash on rpm distributions, dash on Debian.
echo "== rpmbuild -ba $spec (log: $out/rpmbuild.log)"
if ! rpmbuild -ba --nodeps --define "_topdir $out" \
  --define '__brp_compress /bin/bash %{_rpmconfigdir}/brp-compress %{?_prefix}' \
  "$out/SPECS/${spec##*/}" >"$out/rpmbuild.log" 2>&1; then
  tail -n 40 "$out/rpmbuild.log"
  echo "make rpm: rpmbuild failed; its log is $out/rpmbuild.log" >&2
  exit 1
fi
sed -n '/^RPM build warnings:/,$p' "$out/rpmbuild.log"
ls "$out"/RPMS/*/*.rpm "$out"/SRPMS/*.rpm
