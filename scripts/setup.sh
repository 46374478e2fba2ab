#!/usr/bin/env bash
# Installs what the build needs (Debian packages) when run as root; otherwise names the one
# command that installs it. Sourced by run.sh and test.sh.
set -euo pipefail

BRINDLECAST_PACKAGES=(cmake g++ make qt6-base-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev python3 python3-pil pkg-config libspng-dev libgettextpo-dev gettext python3-polib translate-toolkit clang libclang-rt-14-dev libcli11-dev bash-completion dpkg-dev desktop-file-utils appstream lintian)

# Image programs whose saved pictures the tests put back (tests/formats/PictureColourTest.cpp).
# GIMP is large (about 240 MB installed) but its batch mode runs in seconds, and it is the
# editor most artists use.
BRINDLECAST_PACKAGES+=(imagemagick graphicsmagick gimp)
missing=()
for package in "${BRINDLECAST_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "Brindlecast needs these packages. Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
