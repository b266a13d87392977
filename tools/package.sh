#!/usr/bin/env bash
# Installs what is missing and builds the Debian package: build/package/karvelqorva_<version>_<arch>.deb
# Install it with `sudo apt-get install ./build/package/karvelqorva_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset package -DKARVELQORVA_PACKAGE_CHECK=OFF >/dev/null
cmake --build build/package -j"${KARVELQORVA_JOBS:-$(nproc)}"
rm -f build/package/*.deb
(cd build/package && cpack -G DEB >/dev/null)
ls build/package/*.deb
