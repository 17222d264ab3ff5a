#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build -DNOMENTA_TESTS=ON -DNOMENTA_WERROR=ON
cd "$BUILD"
ctest --output-on-failure --timeout 900 "$@"
