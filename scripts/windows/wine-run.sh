#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in Vandrel's own Wine prefix:
#   scripts/windows/wine-run.sh prog.exe [args...]
#   scripts/windows/wine-run.sh              only make the prefix
# The cross toolchain file names this script as the emulator, so ctest goes through it.
# Wine needs an X display for windows and GL: run it under xvfb-run when there is none.
set -euo pipefail

cache=${VANDREL_WINDOWS_CACHE:-$HOME/.cache/vandrel-windows}
# A prefix of our own: nothing of the user's ~/.wine is touched or relied on.
export WINEPREFIX=${WINEPREFIX:-$cache/wine-prefix}
# Without this every run prints Wine's fixme lines and Debian's "wine32 is missing" hint.
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts while the prefix is being made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # The first run makes the prefix (tens of seconds); parallel test runs must not race it.
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine-run: making the Wine prefix $WINEPREFIX (first run only)" >&2
      wine wineboot --init >/dev/null 2>&1
      wineserver --wait
    fi
  ) 9>"$WINEPREFIX.lock"
fi

[ $# -eq 0 ] && exit 0
exec wine "$@"
