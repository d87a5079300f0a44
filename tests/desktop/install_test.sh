#!/usr/bin/env bash
# Installs the build into a temporary folder, validates what a desktop reads there, and shows,
# with XDG folders of that installation's own, that *.drs files are of our type and that the
# editor is that type's default handler.
#   install_test.sh BUILD
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
share=$root/usr/share
id=org.zumel.Zumel

for file in bin/zumel bin/zumel-cli share/applications/$id.desktop share/mime/packages/$id.xml \
    share/metainfo/$id.metainfo.xml share/icons/hicolor/scalable/apps/$id.svg \
    share/icons/hicolor/48x48/apps/$id.png share/icons/hicolor/256x256/apps/$id.png \
    share/man/man1/zumel.1.gz share/man/man1/zumel-cli.1.gz share/doc/zumel/copyright share/doc/zumel/changelog.gz \
    share/bash-completion/completions/zumel-cli share/zsh/vendor-completions/_zumel-cli \
    share/fish/vendor_completions.d/zumel-cli.fish share/zumel/zumel-cli.schema.json; do
    [ -s "$root/usr/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
desktop-file-validate "$share/applications/$id.desktop"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml"
xmllint --noout "$share/mime/packages/$id.xml" "$share/icons/hicolor/scalable/apps/$id.svg"
for size in 48 256; do
    file "$share/icons/hicolor/${size}x$size/apps/$id.png" | grep -q "PNG image data, $size x $size" ||
        { echo "the $size pixel icon is not a $size x $size PNG" >&2; exit 1; }
done

update-mime-database "$share/mime"
update-desktop-database "$share/applications" 2>/dev/null
mkdir -p "$root/home"
touch "$root/some.drs"
# Save as adds no extension: a canonical archive is known by its content too.
cp "$build/samples/sample.drs" "$root/castle"
in_prefix() {
    env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
        HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" XDG_CONFIG_HOME="$root/home/.config" \
        XDG_DATA_DIRS="$share:/usr/share" "$@"
}
type=$(in_prefix xdg-mime query filetype "$root/some.drs")
handler=$(in_prefix xdg-mime query default application/x-zumel-drs)
unnamed=$(in_prefix xdg-mime query filetype "$root/castle")
echo "some.drs is $type, opened by $handler; castle (no extension) is $unnamed"
[ "$type" = application/x-zumel-drs ] && [ "$handler" = $id.desktop ] && [ "$unnamed" = application/x-zumel-drs ]
