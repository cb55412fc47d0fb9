#!/usr/bin/env bash
# Installs every package the suite needs to build, run and test (Debian 12, as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format \
    qt6-base-dev qt6-serialport-dev libqt6serialport6-dev libgl-dev \
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev \
    iproute2 socat strace acl e2fsprogs fonts-dejavu-core locales >/dev/null
# A locale whose decimal point is a comma, for the tests that read numbers under it. Kept in
# /etc/locale.gen so that a later locale-gen (an upgrade of locales) does not drop it.
if ! grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    if grep -qx '# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
        sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
    else
        echo 'de_DE.UTF-8 UTF-8' >>/etc/locale.gen
    fi
fi
if ! locale -a 2>/dev/null | grep -qx 'de_DE.utf8'; then
    locale-gen >/dev/null
fi
