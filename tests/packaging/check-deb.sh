#!/usr/bin/env bash
# Usage: check-deb.sh BUILD_DIR SOURCE_DIR VERSION WITH_SERVOCTL(0|1) WITH_OPENSSL(0|1)
# Packs the configured, built tree BUILD_DIR into a .deb in a temporary folder and checks its control
# fields, its file list, and that the installed files are those of SOURCE_DIR. Exits 77 (skipped)
# when the Debian packaging tools are missing.
set -euo pipefail
build=$1 source=$2 version=$3 with_servoctl=$4 with_openssl=$5

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/deps package installs the packaging tools)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
debs=("$work"/servoprog_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "cpack made no single servoprog .deb:"; ls "$work"; exit 1; }
deb=${debs[0]}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = servoprog ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = electronics ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
# The libraries the programs link come from dpkg-shlibdeps, beside the Qt platform plugins and
# OpenSSL's libcrypto, which the programs load at run time.
depends=$(field Depends)
expected_depends=(libqt6widgets6 libhidapi-hidraw0 libudev1 libc6 qt6-qpa-plugins)
if [ "$with_openssl" = 1 ]; then expected_depends+=(libssl3); fi
for package in "${expected_depends[@]}"; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] || fail "Depends lacks $package: '$depends'"
done
[[ "$(basename "$deb")" == "servoprog_${version}_$(dpkg --print-architecture).deb" ]] || fail "file name $(basename "$deb")"

# Every file in the package, with its mode and owner.
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' >"$work/contents"
expect() {  # MODE PATH
  grep -qxF -- "$1 root/root ./$2" "$work/contents" || fail "no $1 root/root ./$2 in the package"
}
expect -rwxr-xr-x usr/bin/servoprog
expect -rw-r--r-- usr/share/applications/servoprog.desktop
expect -rw-r--r-- usr/share/icons/hicolor/scalable/apps/servoprog.svg
expect -rw-r--r-- usr/lib/udev/rules.d/70-servoprog.rules
expect -rw-r--r-- usr/share/man/man1/servoprog.1.gz
expect -rw-r--r-- usr/share/doc/servoprog/copyright
expect -rw-r--r-- usr/share/doc/servoprog/changelog.gz
if [ "$with_servoctl" = 1 ]; then
  expect -rwxr-xr-x usr/bin/servoctl
  expect -rw-r--r-- usr/share/man/man1/servoctl.1.gz
fi
if grep -v '^d' "$work/contents" | grep -v -E ' \./usr/(bin|lib/udev/rules\.d|share/(applications|icons/hicolor/scalable/apps|man/man1|doc/servoprog))/[^/]+$'; then
  fail "files outside the expected folders (above)"
fi

# The maintainer scripts reload udev so that the rule applies without a reboot.
mkdir "$work/control"
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm; do
  [ -x "$work/control/$script" ] || fail "$script is missing or not executable"
  grep -q 'udevadm control --reload-rules' "$work/control/$script" || fail "$script does not reload the udev rules"
  sh -n "$work/control/$script" || fail "$script is not a valid shell script"
done
grep -q 'udevadm trigger --subsystem-match=hidraw' "$work/control/postinst" || fail "postinst does not trigger hidraw devices"

# The installed files are the sources' files; the compressed ones decompress to them.
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
root=$work/root
cmp -s "$root/usr/lib/udev/rules.d/70-servoprog.rules" "$source/packaging/udev/70-servoprog.rules" || fail "udev rule differs from the source"
cmp -s "$root/usr/share/applications/servoprog.desktop" "$source/packaging/servoprog.desktop" || fail "desktop entry differs from the source"
cmp -s "$root/usr/share/icons/hicolor/scalable/apps/servoprog.svg" "$source/packaging/icons/servoprog.svg" || fail "icon differs from the source"
cmp -s "$root/usr/share/doc/servoprog/copyright" "$source/packaging/debian/copyright" || fail "copyright differs from the source"
gzip -dc "$root/usr/share/doc/servoprog/changelog.gz" >"$work/changelog"
cmp -s "$work/changelog" "$source/packaging/debian/changelog" || fail "changelog.gz is not the changelog"
first_entry=$(head -n 1 "$work/changelog")
[[ "$first_entry" == "servoprog ($version) "* ]] || fail "the changelog's first entry is not for $version: '$first_entry'"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  gzip -dc "$page" >"$work/page"
  grep -q "^\.TH [A-Z]* 1 \"\" \"servoprog $version\"" "$work/page" || fail "$(basename "$page") does not name version $version"
  if grep -q '@[A-Z_]*@' "$work/page"; then fail "$(basename "$page") keeps an unreplaced @VARIABLE@"; fi
done
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$root/usr/share/applications/servoprog.desktop" || fail "desktop entry is not valid"
fi

# The packaged program is this build's, stripped, and starts.
version_line=$(env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$root/usr/bin/servoprog" --version 2>"$work/stderr") ||
  fail "servoprog --version failed: $(cat "$work/stderr")"
[ "$version_line" = "servoprog $version" ] || fail "servoprog --version says '$version_line'"
if command -v file >/dev/null 2>&1; then
  file "$root/usr/bin/servoprog" | grep -q ', stripped' || fail "servoprog is not stripped"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for $(basename "$deb")"
  exit 1
fi
echo "$(basename "$deb"): control fields, files and maintainer scripts as expected"
