#!/usr/bin/env bash
# Installs what KOVRA needs, builds it with its tests and runs the whole suite headless, twice:
# once in the default locale and once under pt_BR.UTF-8, where any locale-dependent number fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh -DKOVRA_BUILD_TESTS=ON -DKOVRA_BUILD_BENCH=ON

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if ! locale -a 2>/dev/null | grep -qiE '^pt_BR\.utf-?8$'; then
  $SUDO sed -i 's/^# *\(pt_BR\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
echo "== testes (locale padrão) =="
ctest --test-dir build --output-on-failure --no-tests=error --parallel "$jobs"
echo "== testes (LANG=pt_BR.UTF-8) =="
LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 ctest --test-dir build --output-on-failure --no-tests=error --parallel "$jobs"
