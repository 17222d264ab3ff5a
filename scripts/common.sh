# Shared by the run and test commands: packages and build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${NOMENTA_BUILD_DIR:-$ROOT/build}

PACKAGES=(
  g++ cmake make pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql postgresql-15
  libcurl4-openssl-dev libpugixml-dev libmicrohttpd-dev libidn2-dev libssl-dev
  libgtest-dev libxml2-utils libxml2-dev zlib1g-dev sqlite3 libsqlite3-dev openssl ca-certificates
  xvfb xauth python3 python3-aiosmtpd
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${PACKAGES[@]}"
  fi
}

build() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
}
