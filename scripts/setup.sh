#!/usr/bin/env bash
# Installs the Debian packages a task needs when run as root; otherwise names the one command
# that installs them. Sourced with the groups wanted:
#   source scripts/setup.sh run            building and running the window and the CLI
#   source scripts/setup.sh run test       ... and building and running every test
#   source scripts/setup.sh run package    ... and building the Debian package
set -euo pipefail

# The build itself (CMakeLists.txt's find_package calls with BRINDLECAST_TESTS and
# BRINDLECAST_BENCH off): the compiler, CMake, Qt 6 Widgets (whose CMake files want the GL
# headers), libspng, libgettextpo and CLI11.
BRINDLECAST_RUN_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libgl-dev libspng-dev
  libgettextpo-dev libcli11-dev)

# The tests and the benchmark: GoogleTest, Google Benchmark; Python with Pillow, polib and
# Translate Toolkit, and gettext's msgfmt, which read what the program writes; clang and its
# runtime for fuzzing; the checkers of the installed files (desktop entry, metainfo, bash
# completion, the package).
BRINDLECAST_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev python3 python3-pil
  python3-polib translate-toolkit gettext clang libclang-rt-14-dev bash-completion dpkg-dev
  desktop-file-utils appstream lintian)
# Image programs whose saved pictures the tests put back (tests/formats/PictureColourTest.cpp).
# GIMP is large (about 240 MB installed) but its batch mode runs in seconds, and it is the
# editor most artists use.
BRINDLECAST_TEST_PACKAGES+=(imagemagick graphicsmagick gimp)

# The Debian package: dpkg-shlibdeps for its dependencies, lintian for Debian's checks.
BRINDLECAST_PACKAGE_PACKAGES=(dpkg-dev lintian)

BRINDLECAST_PACKAGES=()
for group in "$@"; do
  case "$group" in
    run) BRINDLECAST_PACKAGES+=("${BRINDLECAST_RUN_PACKAGES[@]}") ;;
    test) BRINDLECAST_PACKAGES+=("${BRINDLECAST_TEST_PACKAGES[@]}") ;;
    package) BRINDLECAST_PACKAGES+=("${BRINDLECAST_PACKAGE_PACKAGES[@]}") ;;
    *)
      echo "setup.sh: unknown group \"$group\" (run, test or package)" >&2
      exit 2
      ;;
  esac
done

missing=()
for package in "${BRINDLECAST_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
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
