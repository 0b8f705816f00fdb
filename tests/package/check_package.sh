#!/usr/bin/env bash
# Checks the Debian package as a user's machine would see it, without
# installing it here: its control fields, that apt could install it, its file
# list, the desktop entry, the AppStream metadata, lintian, the manual pages,
# the bash completion, the icon, and the programs it carries.
# Usage: tests/package/check_package.sh PACKAGE.deb EXTRACT-DIR
# The package is unpacked into EXTRACT-DIR (created, left for the window test).
set -euo pipefail
deb=$(realpath "$1")
root=$2
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
version=$(sed -n 's/^project(orlan_config VERSION \([0-9.]*\).*/\1/p' "$tree/CMakeLists.txt")
id=net.orlan.config

fail() {
  echo "package: $*" >&2
  exit 1
}
step() { echo "-- $*"; }

step "control fields"
dpkg-deb --info "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == orlan-config ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', the project's is $version"
[[ $(field Section) == electronics && $(field Priority) == optional ]] ||
  fail "Section/Priority are '$(field Section)'/'$(field Priority)'"
[[ $(field Maintainer) == "Orlan Config developers <config@orlan.net>" ]] ||
  fail "Maintainer is '$(field Maintainer)'"
[[ $(field Homepage) == https://* ]] || fail "Homepage is '$(field Homepage)'"
for lib in libwebkit2gtk-4.1 libgtk-3 libudev1 libicu libfmt libc6 libstdc++6; do
  [[ $(field Depends) == *"$lib"* ]] || fail "Depends lacks $lib: $(field Depends)"
done
[[ $(field Description | wc -l) -ge 5 ]] || fail "the description has no long part"

step "apt could install it (simulated)"
apt-get install --simulate --no-install-recommends "$deb" >/dev/null ||
  fail "apt-get cannot satisfy: $(field Depends)"

step "file list"
expected="./usr/bin/orlan-config
./usr/bin/orlanctl
./usr/share/applications/$id.desktop
./usr/share/bash-completion/completions/orlanctl
./usr/share/doc/orlan-config/changelog.gz
./usr/share/doc/orlan-config/copyright
./usr/share/icons/hicolor/128x128/apps/$id.png
./usr/share/icons/hicolor/256x256/apps/$id.png
./usr/share/icons/hicolor/48x48/apps/$id.png
./usr/share/icons/hicolor/scalable/apps/$id.svg
./usr/share/man/man1/orlan-config.1.gz
./usr/share/man/man1/orlanctl.1.gz
./usr/share/metainfo/$id.metainfo.xml"
actual=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
diff <(echo "$expected") <(echo "$actual") || fail "the package's files differ from the list (- expected, + found)"
dpkg-deb --contents "$deb" | awk '$2 != "root/root" { bad = 1; print } END { exit bad }' ||
  fail "files not owned by root"

rm -rf "$root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
share=$root/usr/share

step "desktop entry"
desktop-file-validate "$share/applications/$id.desktop"
entry() { sed -n "s/^$1=//p" "$share/applications/$id.desktop"; }
[[ $(entry Icon) == "$id" && $(entry StartupWMClass) == "$id" && $(entry Exec) == orlan-config ]] ||
  fail "Icon, StartupWMClass or Exec do not name $id and orlan-config"

step "AppStream metadata"
appstreamcli validate --no-net --pedantic "$share/metainfo/$id.metainfo.xml"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo's release is not $version"

step "lintian"
lintian --fail-on error,warning --info "$deb" || fail "lintian found errors or warnings"

step "manual pages"
for page in orlan-config orlanctl; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man $page: $warnings"
done

step "the programs"
bin=$root/usr/bin
[[ $("$bin/orlanctl" --version) == "orlanctl $version" ]] || fail "orlanctl --version: $("$bin/orlanctl" --version)"
[[ $("$bin/orlan-config" --version) == "orlan-config $version" ]] ||
  fail "orlan-config --version: $("$bin/orlan-config" --version)"
"$bin/orlan-config" --help | grep -q '^Usage: orlan-config' || fail "orlan-config --help"
set +e
message=$("$bin/orlan-config" --frobnicate 2>&1 >/dev/null)
status=$?
set -e
[[ $status == 2 && $message == "orlan-config: unknown option --frobnicate"* ]] ||
  fail "an unknown option gave status $status and: $message"

step "every verb and option of orlanctl is in its manual page and its completion"
page=$(zcat "$share/man/man1/orlanctl.1.gz" | sed 's/\\-/-/g')
completion=$share/bash-completion/completions/orlanctl
verbs=$("$bin/orlanctl" --help | sed -n '/^Verbs:/,/^$/p' | awk '/^  [a-z]/ { print $1 }')
actions=$("$bin/orlanctl" configs --help | sed -n '/^Actions:/,$p' | grep -E '^[a-z-]+$')
[[ -n $verbs && -n $actions ]] || fail "could not read the verbs from orlanctl --help"
for verb in $verbs; do
  words="$verb $("$bin/orlanctl" "$verb" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)"
  for word in $words $actions; do
    grep -qw -- "$word" <<<"$page" || fail "man orlanctl does not mention '$word' ($verb)"
    grep -qw -- "$word" "$completion" || fail "the completion does not offer '$word' ($verb)"
  done
done
"$here/completion_test.sh" "$completion" "$bin"

step "icon"
rendered=$(mktemp -d)
"$tree/data/icons/render.sh" "$rendered"
for size in 48 128 256; do
  png=$share/icons/hicolor/${size}x$size/apps/$id.png
  [[ $(identify -format '%wx%h' "$png") == "${size}x$size" ]] || fail "$png is not $size px"
  compare -metric AE "$png" "$rendered/$id-$size.png" null: 2>/dev/null ||
    fail "$png no longer matches the SVG: run data/icons/render.sh"
done
rm -rf "$rendered"

echo "package: ok ($(field Installed-Size) KiB installed)"
