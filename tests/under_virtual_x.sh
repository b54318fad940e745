#!/bin/sh
# Runs a command under a virtual X server started for it by xvfb-run.
# xvfb-run keeps its authority file in the temporary folder and passes that
# path to the server unquoted, so a temporary folder whose name holds blanks
# would break the server's start: xvfb-run then gets a folder of the system's
# instead, and the command still sees the caller's temporary folder.
set -eu
xvfb_run=$1
shift
case "${TMPDIR:-}" in
  *[[:space:]]*) exec env TMPDIR=/tmp "$xvfb_run" -a -s "-screen 0 1024x768x24 -dpi 96" \
                   env TMPDIR="$TMPDIR" "$@" ;;
  *) exec "$xvfb_run" -a -s "-screen 0 1024x768x24 -dpi 96" "$@" ;;
esac
