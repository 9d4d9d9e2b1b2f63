#!/usr/bin/env bash
# Installs the build into a temporary prefix as `cmake --install` does for a user, checks what a
# desktop needs (launcher, software-centre description, icons, texts to translate), then starts the
# installed program from there and ends it as the session would (SIGTERM): it must come up and
# shut down cleanly. Needs a display and a session bus (label ui).
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/tavrin-install.XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi
  rm -rf "$prefix"
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/tavrin lib/libtavrin.so lib/libverdane.so lib/libmerrow.so \
         share/applications/org.gnome.Tavrin.desktop share/metainfo/org.gnome.Tavrin.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.gnome.Tavrin.svg \
         share/icons/hicolor/symbolic/apps/org.gnome.Tavrin-symbolic.svg; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$prefix/share/applications/org.gnome.Tavrin.desktop" || fail "desktop file"
appstreamcli validate --no-net "$prefix/share/metainfo/org.gnome.Tavrin.metainfo.xml" || fail "metainfo"

# The installed program uses the installed libraries, not those of the build folder.
libs=$(ldd "$prefix/bin/tavrin")
for lib in libtavrin.so libverdane.so libmerrow.so; do
  echo "$libs" | grep "$lib" | grep -q "$prefix/" || fail "$lib is not taken from the prefix: $libs"
done

# Every text to translate is in the catalogue the build extracted, from code and interface files.
pot="$build/po/tavrin.pot"
[ -s "$pot" ] || fail "no $pot"
for text in 'msgid "Untitled"' 'msgid "SQL file: %s"' 'msgid "Open a database"'; do
  grep -qF "$text" "$pot" || fail "$text is not in $pot"
done

# Started from the prefix with a home of its own: it comes up (its window's actions seed the
# shortcut file), then ends on SIGTERM as at the end of a session, saving its preferences.
home="$prefix/home"
mkdir -p "$home"
env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  "$prefix/bin/tavrin" >"$prefix/out.log" 2>&1 &
pid=$!
profile="$home/data/org.gnome.Tavrin"
for _ in $(seq 1 300); do
  [ -s "$profile/shortcut.json" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$profile/shortcut.json" ] || { cat "$prefix/out.log"; fail "the installed program did not start"; }
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { cat "$prefix/out.log"; fail "exit status $status after SIGTERM"; }
[ -f "$profile/tavrin.json" ] || fail "the preferences were not saved at shut-down"
echo "installed, validated, started and ended cleanly"
