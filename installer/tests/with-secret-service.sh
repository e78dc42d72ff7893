#!/usr/bin/env bash
# Runs one program against a private Secret Service: run it inside `dbus-run-session --`.
# HOME and the XDG folders point into a new temporary folder, a gnome-keyring daemon serves
# org.freedesktop.secrets on the session bus with an unlocked login keyring, and the folder
# goes when the program ends. The program's exit status is this script's.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: dbus-run-session -- $0 <program> [arguments...]" >&2
  exit 2
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "no session bus: run this script inside dbus-run-session" >&2
  exit 2
fi

root=$(mktemp -d)
keyring_pid=
cleanup() {
  if [ -n "$keyring_pid" ]; then
    kill "$keyring_pid" 2>/dev/null || true
    wait "$keyring_pid" 2>/dev/null || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT

export HOME="$root/home"
export XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

printf %s test-pw | gnome-keyring-daemon --foreground --components=secrets --unlock \
  >"$root/keyring.log" 2>&1 &
keyring_pid=$!

up=
for _ in $(seq 50); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
       grep -q "boolean true"; then
    up=1
    break
  fi
  sleep 0.1
done
if [ -z "$up" ]; then
  echo "the Secret Service did not start within 5 s" >&2
  cat "$root/keyring.log" >&2
  exit 1
fi

status=0
"$@" || status=$?
exit "$status"
