#!/usr/bin/env bash
# Installs what KOVRA needs, builds it (Release) and starts the theoretical environment.
# The experimental environment is the program build/kovra-experimental, built alongside.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_BENCH=OFF
exec build/kovra
