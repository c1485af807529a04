#!/usr/bin/env bash
# Builds the quillet and quillet-server packages from a build folder (CPack) and checks what they
# hold: the executables, content, desktop entry and icon; the systemd units (hardened, run as the
# quillet user, accepted by systemd-analyze where it is installed); the configuration files
# (conffiles, the backend's not world-readable) and that the servers accept them.
# Usage: check-packages.sh BUILD_DIR
set -uo pipefail
build="$(cd "$1" && pwd)"
out="$(mktemp -d "${TMPDIR:-/tmp}/quillet-packages.XXXXXX")"
trap 'rm -rf "$out"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
has() {  # has LISTING REGEX WHAT
  grep -qE -- "$2" <<<"$1" || fail "$3"
}

if ! (cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1); then
  cat "$out/cpack.log"
  echo "FAILED: cpack"
  exit 1
fi
game="$(ls "$out"/quillet_*.deb 2>/dev/null | head -n 1)"
server="$(ls "$out"/quillet-server_*.deb 2>/dev/null | head -n 1)"
[ -n "$game" ] || { echo "FAILED: no quillet package"; exit 1; }
[ -n "$server" ] || { echo "FAILED: no quillet-server package"; exit 1; }

files="$(dpkg-deb -c "$game")"
has "$files" '^-rwxr-xr-x .* \./usr/bin/quillet$' "the game's executable"
has "$files" ' \./usr/share/quillet/content/templates/Character\.json$' "the game's templates"
has "$files" ' \./usr/share/quillet/content/locale/en\.json$' "the game's texts"
has "$files" ' \./usr/share/quillet/content/backend/catalog\.json$' "the embedded backend's catalog"
has "$files" ' \./usr/share/applications/quillet\.desktop$' "the desktop entry"
has "$files" ' \./usr/share/icons/hicolor/256x256/apps/quillet\.png$' "the icon"
if grep -qE ' \./usr/bin/quillet-(roomd|backendd)' <<<"$files"; then fail "servers in the game package"; fi
has "$(dpkg-deb -f "$game" Package)" '^quillet$' "the game package's name"

files="$(dpkg-deb -c "$server")"
for exe in quillet-roomd quillet-backendd quillet-roomctl; do
  has "$files" "^-rwxr-xr-x .* \\./usr/bin/$exe\$" "$exe in quillet-server"
done
has "$files" ' \./lib/systemd/system/quillet-roomd\.service$' "the room server's unit"
has "$files" ' \./lib/systemd/system/quillet-backendd\.service$' "the backend's unit"
has "$files" '^-rw-r----- root/root .* \./etc/quillet/backendd\.conf$' "backendd.conf, mode 0640"
has "$files" '^-rw-r----- root/root .* \./etc/quillet/roomd\.conf$' "roomd.conf, mode 0640"
has "$files" ' \./usr/share/quillet-server/backend/catalog\.json$' "the backend's seed content"
has "$(dpkg-deb -f "$server" Package)" '^quillet-server$' "the server package's name"
has "$(dpkg-deb -f "$server" Depends)" 'adduser' "quillet-server depends on adduser"

dpkg-deb -e "$server" "$out/control"
has "$(cat "$out/control/conffiles")" '^/etc/quillet/backendd\.conf$' "backendd.conf is a conffile"
has "$(cat "$out/control/conffiles")" '^/etc/quillet/roomd\.conf$' "roomd.conf is a conffile"
has "$(cat "$out/control/postinst")" 'adduser --system .*quillet' "postinst adds the quillet user"
has "$(cat "$out/control/postinst")" 'for conf in backendd\.conf roomd\.conf' \
  "postinst gives both configurations to the quillet group"
has "$(cat "$out/control/postinst")" 'dpkg-statoverride .*root quillet 0640 /etc/quillet/\$conf' \
  "postinst gives the configurations to the quillet group"
for script in postinst prerm postrm; do
  sh -n "$out/control/$script" || fail "$script is not a valid shell script"
done

dpkg-deb -x "$server" "$out/root"
for unit in quillet-roomd quillet-backendd; do
  text="$(cat "$out/root/lib/systemd/system/$unit.service")"
  has "$text" '^User=quillet$' "$unit runs as quillet"
  has "$text" "^ExecStart=/usr/bin/$unit --config /etc/quillet/${unit#quillet-}\\.conf\$" \
    "$unit reads its configuration file"
  for option in NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes \
    PrivateDevices=yes 'CapabilityBoundingSet=$' StateDirectory=quillet; do
    has "$text" "^$option" "$unit has $option"
  done
done
if command -v systemd-analyze >/dev/null 2>&1; then
  # Copies whose ExecStart names this build's executables, as systemd checks that they exist.
  mkdir -p "$out/units"
  for unit in quillet-roomd quillet-backendd; do
    sed "s#^ExecStart=/usr/bin/\([a-z-]*\)#ExecStart=$build/src/app/\1/\1#" \
      "$out/root/lib/systemd/system/$unit.service" >"$out/units/$unit.service"
  done
  if ! analysis="$(systemd-analyze verify "$out/units/quillet-roomd.service" \
    "$out/units/quillet-backendd.service" 2>&1)"; then
    fail "systemd-analyze verify: $analysis"
  elif grep -q 'quillet' <<<"$analysis"; then
    fail "systemd-analyze verify warns: $analysis"
  fi
else
  echo "systemd-analyze is not installed: the units' syntax is not verified"
fi

# The servers of this build accept the packaged configuration files.
# first_line SECONDS COMMAND...: the first line the command prints, then it is stopped.
first_line() {
  local seconds="$1" log="$out/first-line.$RANDOM" pid
  shift
  "$@" >"$log" 2>"$log.err" &
  pid=$!
  for _ in $(seq $((seconds * 10))); do
    if [ -s "$log" ] && grep -q . "$log" || ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  head -n 1 "$log"
  cat "$log.err" >&2
}
roomd="$build/src/app/quillet-roomd/quillet-roomd"
backendd="$build/src/app/quillet-backendd/quillet-backendd"
line="$(first_line 10 "$roomd" --config "$out/root/etc/quillet/roomd.conf" --bind 127.0.0.1 \
  --port 0 2>/dev/null)"
has "$line" '^listening on 127\.0\.0\.1:' "quillet-roomd with roomd.conf (got \"$line\")"
line="$(first_line 10 "$backendd" --config "$out/root/etc/quillet/backendd.conf" --port 0 \
  --store "sqlite:$out/backend.db" --content "$out/root/usr/share/quillet-server/backend" \
  2>"$out/backendd.log")"
has "$line" '^listening on 127\.0\.0\.1:' \
  "quillet-backendd with backendd.conf (got \"$line\"; $(cat "$out/backendd.log"))"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "packages: $(basename "$game") and $(basename "$server") hold what they should"
