#!/bin/sh
# Builds the Debian package of the three programs (build-package/relaytool_<version>_<arch>.deb)
# in a build folder of its own, installed under /usr, and checks it with lintian.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB)
deb=$(ls build-package/relaytool_*.deb)
echo "== $deb"
dpkg-deb --field "$deb"
echo "== lintian"
# Errors fail the build of the package; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
