#!/usr/bin/env bash
# Installs the Debian packages KOVRA needs to build, run and test.
# Idempotent and non-interactive; silent when everything is already present.
# With "sanitizers": also clang, its sanitizer and libFuzzer runtimes and the symbolizer.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libeigen3-dev libcminpack-dev libfftw3-dev libboost-dev
  libzip-dev zlib1g-dev libdeflate-dev libpugixml-dev libexpat1-dev
  nlohmann-json3-dev libfmt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-noto-color-emoji
  locales
  dbus
)
if [ "${1:-}" = "sanitizers" ]; then
  PACKAGES+=(clang libclang-rt-14-dev llvm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Instalando pacotes: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
