#!/usr/bin/env bash
# Builds the Debian package from the build, checks its control fields and contents with
# dpkg-deb, and has lintian find no error in it. Nothing is installed on the machine.
#   package_test.sh BUILD fortified|unfortified
set -euo pipefail
build=$1
fortified=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
deb=$(ls "$out"/*.deb)

field() { dpkg-deb --field "$deb" "$1"; }
fail() { echo "$*" >&2; exit 1; }
# The package's version is the project's; the changelog and the manual pages say the same.
version=$(field Version)
changelog=$(dpkg-parsechangelog -l "$(dirname "$0")/../../packaging/changelog" -S Version)
[ "$changelog" = "$version" ] || fail "the changelog says $changelog, the package $version"
for page in zumel zumel-cli; do
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/man1/$page.1.gz" | gzip -dc | grep '^\.TH' |
        grep -q "\"Zumel $version\"" || fail "the manual page of $page does not say Zumel $version"
done
[ "$(field Package)" = zumel ] || fail "package name: $(field Package)"
[ "$(field Section)" = sound ] || fail "section: $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture: $(field Architecture)"
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 libsdl2-2.0-0 libsndfile1 libsoxr0; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# The description and the metainfo name every command zumel-cli has.
metainfo=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/metainfo/org.zumel.Zumel.metainfo.xml)
commands=$("$build/cli/zumel-cli" help | sed -n 's/.*Commands: \(.*\)\./\1/p' | tr -d ,)
[ -n "$commands" ] || fail "zumel-cli help names no commands"
for command in $commands; do
    grep -qw "$command" <<<"$(field Description)" || fail "the description does not name $command"
    grep -qw "$command" <<<"$metainfo" || fail "the metainfo does not name $command"
done

contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
for file in ./usr/bin/zumel ./usr/bin/zumel-cli ./usr/share/applications/org.zumel.Zumel.desktop \
    ./usr/share/mime/packages/org.zumel.Zumel.xml ./usr/share/metainfo/org.zumel.Zumel.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/org.zumel.Zumel.svg ./usr/share/man/man1/zumel.1.gz \
    ./usr/share/man/man1/zumel-cli.1.gz ./usr/share/doc/zumel/copyright ./usr/share/doc/zumel/changelog.gz \
    ./usr/share/bash-completion/completions/zumel-cli ./usr/share/zsh/vendor-completions/_zumel-cli \
    ./usr/share/fish/vendor_completions.d/zumel-cli.fish ./usr/share/zumel/zumel-cli.schema.json; do
    grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
done
! grep -q -e '_tests$' -e 'bench' -e 'fuzz' -e '\.a$' <<<"$contents" || fail "the package holds build-only files"

triggers=$(dpkg-deb --info "$deb" triggers)
for folder in /usr/share/applications /usr/share/mime/packages /usr/share/icons/hicolor; do
    grep -qx "activate-noawait $folder" <<<"$triggers" || fail "no trigger for $folder"
done
# Both programs are built hardened as Debian builds its packages: PIE, a strong stack protector,
# _FORTIFY_SOURCE, full RELRO with immediate binding, and -fcf-protection (the endbr64 of every
# function; the ELF's own mark of it needs start files that Debian's glibc does not give).
# _FORTIFY_SOURCE is left out of builds with the sanitizers and of debug builds.
checks=(--nocfprotection)
[ "$fortified" = fortified ] || checks+=(--nofortify)
programs=$out/programs
mkdir -p "$programs"
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$programs" ./usr/bin/zumel ./usr/bin/zumel-cli
for program in zumel zumel-cli; do
    hardening-check "${checks[@]}" "$programs/usr/bin/$program" >&2 ||
        fail "$program is not built hardened"
    entries=$(objdump -d --no-show-raw-insn "$programs/usr/bin/$program" | grep -c endbr64)
    ((entries > 0)) || fail "$program is not built with -fcf-protection"
done

# Errors and warnings fail the test.
lintian --allow-root --fail-on error,warning "$deb" || fail "lintian found errors or warnings in $(basename "$deb")"
echo "$(basename "$deb"): Depends: $depends"
