#!/usr/bin/env bash
# Installs every package the suite needs to build, run and test (Debian 12, as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format \
    qt6-base-dev qt6-serialport-dev libqt6serialport6-dev libgl-dev \
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev \
    iproute2 socat fonts-dejavu-core >/dev/null
