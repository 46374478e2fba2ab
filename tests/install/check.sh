#!/usr/bin/env bash
# Checks of an installation and of the Debian package, run by ctest (tests/install/CMakeLists.txt):
#   check.sh stage BUILD STAGE     cmake --install BUILD into the scratch root STAGE (DESTDIR)
#   check.sh files STAGE           every file an installation must hold is there
#   check.sh desktop STAGE         desktop-file-validate on the desktop entry
#   check.sh metainfo STAGE        appstreamcli validate on the AppStream metainfo
#   check.sh cli STAGE VERSION     the installed brindlecast-cli answers --help and --version
#   check.sh window STAGE VERSION  the installed brindlecast starts (offscreen) and stays up, and
#                                  answers --version without a display
#   check.sh completion STAGE      bash completion offers every option each command's help shows
#   check.sh package BUILD OUT     cpack builds the .deb into OUT; dpkg-deb and lintian check it
# Exit status 0 passed, 1 failed, 77 skipped because a tool is missing (the message says which).
set -euo pipefail

app_id=io.brindlecast.Brindlecast
# What an installation under /usr holds, relative to the root.
installed=(
  usr/bin/brindlecast
  usr/bin/brindlecast-cli
  usr/share/applications/$app_id.desktop
  usr/share/metainfo/$app_id.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/brindlecast.svg
  usr/share/icons/hicolor/16x16/apps/brindlecast.png
  usr/share/icons/hicolor/32x32/apps/brindlecast.png
  usr/share/icons/hicolor/48x48/apps/brindlecast.png
  usr/share/icons/hicolor/64x64/apps/brindlecast.png
  usr/share/icons/hicolor/128x128/apps/brindlecast.png
  usr/share/icons/hicolor/256x256/apps/brindlecast.png
  usr/share/man/man1/brindlecast-cli.1.gz
  usr/share/man/man1/brindlecast.1.gz
  usr/share/bash-completion/completions/brindlecast-cli
  usr/share/doc/brindlecast/README.md
  usr/share/doc/brindlecast/copyright
  usr/share/doc/brindlecast/changelog.gz
  usr/share/brindlecast/examples/tiny-game/tiny.irl
  usr/share/brindlecast/examples/tiny-game/tiny.irl.palettes
  usr/share/brindlecast/examples/tiny-game/tiny.pak
  usr/share/brindlecast/examples/tiny-game/tiny.itm
  usr/share/brindlecast/examples/tiny-game/tiny.itm.checks
  usr/share/brindlecast/examples/tiny-game/text/en.txt
  usr/share/brindlecast/examples/tiny-game/text/fr.txt
)

need() {
  if ! command -v "$1" >/dev/null; then
    echo "SKIPPED: $1 is not installed (Debian package $2)"
    exit 77
  fi
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

step="$1"
shift
case "$step" in
  stage)
    build="$1" stage="$2"
    rm -rf "$stage"
    DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
    ;;
  files)
    stage="$1"
    for file in "${installed[@]}"; do
      [ -f "$stage/$file" ] || fail "the installation lacks /$file"
    done
    [ -x "$stage/usr/bin/brindlecast-cli" ] || fail "/usr/bin/brindlecast-cli is not executable"
    ;;
  desktop)
    need desktop-file-validate desktop-file-utils
    desktop-file-validate "$1/usr/share/applications/$app_id.desktop"
    ;;
  metainfo)
    need appstreamcli appstream
    # Pedantic hints are printed but pass; warnings and errors fail.
    appstreamcli validate --no-net --pedantic "$1/usr/share/metainfo/$app_id.metainfo.xml"
    ;;
  cli)
    stage="$1" version="$2"
    cli="$stage/usr/bin/brindlecast-cli"
    help="$("$cli" --help)" || fail "brindlecast-cli --help exited with $?"
    [[ "$help" == *"usage: brindlecast-cli"* ]] || fail "brindlecast-cli --help printed: $help"
    [ "$("$cli" --version)" = "brindlecast-cli $version" ] ||
      fail "brindlecast-cli --version printed: $("$cli" --version)"
    # The example game is found beside the installed program, not in the source tree.
    copy="$(mktemp -d)"
    copied="$(env -u BRINDLECAST_EXAMPLES "$cli" example "$copy/tiny")" ||
      { rm -rf "$copy"; fail "brindlecast-cli example exited with $?"; }
    rm -rf "$copy"
    [[ "$copied" == *"from $stage/usr/share/brindlecast/examples/tiny-game into"* ]] ||
      fail "brindlecast-cli example did not copy the installed game: $copied"
    ;;
  window)
    # Still running after two seconds: timeout ends it with 124.
    status=0
    QT_QPA_PLATFORM=offscreen timeout 2 "$1/usr/bin/brindlecast" || status=$?
    [ "$status" = 124 ] || fail "brindlecast ended with status $status at start"
    # Asked for its version without any display, it answers instead of failing to start.
    version="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$1/usr/bin/brindlecast" --version)" ||
      fail "brindlecast --version failed without a display"
    [ "$version" = "brindlecast $2" ] || fail "brindlecast --version printed \"$version\""
    ;;
  completion)
    stage="$1"
    library=/usr/share/bash-completion/bash_completion
    [ -f "$library" ] || { echo "SKIPPED: $library is missing (Debian package bash-completion)"; exit 77; }
    cli="$stage/usr/bin/brindlecast-cli"
    export PATH="$stage/usr/bin:$PATH"
    for command in "" extract replay undo stats gather example "tga info" "tga swap-rb"; do
      # The options as the help lists them: "  -o, --output DIR" and "  --scan DIR".
      options="$("$cli" $command --help | sed -n 's/^  \(-[^ ,]*\)\(, \(--[^ ]*\)\)\?.*/\1 \3/p')"
      offered="$(bash -c 'source "$1"; source "$2"; shift 2
        COMP_WORDS=(brindlecast-cli "$@" -); COMP_CWORD=$(($# + 1)); COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}; _brindlecast_cli; echo "${COMPREPLY[*]}"' _ "$library" \
        "$stage/usr/share/bash-completion/completions/brindlecast-cli" $command)"
      for option in $options; do
        [[ " $offered " == *" $option "* ]] ||
          fail "completion of \"brindlecast-cli $command -\" lacks $option (offers: $offered)"
      done
    done
    ;;
  package)
    build="$1" out="$2"
    need dpkg-shlibdeps dpkg-dev
    rm -rf "$out"
    cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 ||
      { cat "$out.log"; fail "cpack did not build the package"; }
    deb="$(ls "$out"/brindlecast_*.deb)"
    contents="$(dpkg-deb -c "$deb")"
    for file in "${installed[@]}"; do
      grep -q " \./$file\$" <<<"$contents" || fail "the package lacks /$file"
    done
    if grep -v " root/root " <<<"$contents"; then fail "files not owned by root"; fi
    info="$(dpkg-deb -I "$deb")"
    dpkg-deb -f "$deb"
    grep -q "^ Package: brindlecast$" <<<"$info" || fail "the package is not named brindlecast"
    depends="$(grep "^ Depends:" <<<"$info")" || fail "the package has no dependencies"
    for library in libc6 libqt6widgets6 libstdc++6; do
      [[ "$depends" == *"$library"* ]] || fail "the dependencies lack $library: $depends"
    done
    # The packed, stripped program runs.
    dpkg-deb -x "$deb" "$out/root"
    "$out/root/usr/bin/brindlecast-cli" --help >/dev/null || fail "the packed brindlecast-cli fails"
    need lintian lintian
    # Errors fail; warnings and the rest are printed.
    findings="$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "root privileges")" || true
    [ -z "$findings" ] || echo "$findings"
    if grep -q "^E: " <<<"$findings"; then fail "lintian reports errors"; fi
    ;;
  *)
    fail "unknown step $step"
    ;;
esac
