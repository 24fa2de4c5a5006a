#!/bin/sh
# Runs a test program as the user nobody, for cases that root's rights would hide (root writes any
# folder). Skips (77) when not run as root or when nobody cannot reach the program.
# usage: as-ordinary-user.sh SETPRIV PROGRAM [ARGUMENTS...]
setpriv=$1
shift
[ "$(id -u)" = 0 ] || { echo "not root: the test runs as this user already"; exit 77; }
as_nobody() { "$setpriv" --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp "$@"; }
as_nobody test -x "$1" || { echo "nobody cannot run $1 (a folder of it is closed)"; exit 77; }
cd /tmp || exit 1
as_nobody "$@"
