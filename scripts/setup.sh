#!/bin/sh
# Installs everything the build, the tests, a screenshot and the package need, from Debian's
# packages: the installed desktop entry and metainfo are validated by the tests, and
# scripts/package.sh checks the package with lintian.
# Safe to run again: packages already present are left as they are.
set -eu

PACKAGES="build-essential cmake qt6-base-dev qt6-serialport-dev qt6-5compat-dev \
qt6-translations-l10n libgl-dev fonts-noto-cjk xvfb xauth imagemagick x11-utils util-linux \
openbox xdotool tmux desktop-file-utils appstream librsvg2-bin dpkg-dev lintian"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
