#!/usr/bin/env bash
# Sets up the machine, builds the program (release) and makes its Debian package in
# build/release: the program, its desktop entry and icons under /usr, depending on
# chromium and the libraries the program links.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target talvo
# cpack installs what is built; building only the program keeps the tests out of it.
(cd build/release && cpack)
ls build/release/*.deb
