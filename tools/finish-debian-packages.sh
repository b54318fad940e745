#!/usr/bin/env bash
# finish-debian-packages.sh FOLDER MULTIARCH-LIST
#
# Gives the .deb files CPack wrote into FOLDER what Debian's own tools give
# a package and CPack does not:
#   - programs and shared libraries stripped as dh_strip strips them (no
#     .comment or .note section; shared libraries without unneeded
#     symbols), their debugging information moved into one PACKAGE-dbgsym
#     .ddeb per package, laid out by build-id
#     (/usr/lib/debug/.build-id/xx/rest.debug), each stripped file pointing
#     to its own through .gnu_debuglink;
#   - static libraries stripped of debugging information, in a
#     deterministic archive;
#   - the Multi-Arch field of each package named in MULTIARCH-LIST, a file
#     of "package value" lines;
#   - a shared library's symbols file resolved against the library, as
#     dpkg-gensymbols writes it;
#   - md5sums and Installed-Size recomputed for what the package holds now.
#
# Time stamps come from SOURCE_DATE_EPOCH (dpkg-deb clamps every file's time
# to it), and the owner of every file is root, so that two builds of one
# commit give identical packages.
set -euo pipefail
folder=$1
multiarch_list=$2
: "${SOURCE_DATE_EPOCH:?SOURCE_DATE_EPOCH must be set}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Installed-Size as dpkg-gencontrol counts it: KiB of each file rounded up,
# one for each folder and link.
installed_size() {
  (cd "$1" && find . -path ./DEBIAN -prune -o \( -type f -printf '%s\n' -o -printf '1024\n' \) |
    awk '{ total += int(($1 + 1023) / 1024) } END { print total }')
}

# Sets FIELD of the control file CONTROL to VALUE, after the Architecture
# line when the field is new.
set_field() {
  local control=$1 field=$2 value=$3
  if grep -q "^$field:" "$control"; then
    sed -i "s|^$field:.*|$field: $value|" "$control"
  else
    sed -i "/^Architecture:/a $field: $value" "$control"
  fi
}

write_md5sums() {
  (cd "$1" && find . -path ./DEBIAN -prune -o -type f -printf '%P\n' | LC_ALL=C sort |
    xargs -r -d '\n' md5sum) >"$1/DEBIAN/md5sums"
  chmod 0644 "$1/DEBIAN/md5sums"
  [ -s "$1/DEBIAN/md5sums" ] || rm "$1/DEBIAN/md5sums"
}

build_deb() {
  find "$1" -type d -exec chmod 0755 {} +
  dpkg-deb --root-owner-group -Zxz --build "$1" "$2" >/dev/null
}

for deb in "$folder"/*.deb; do
  package=$(dpkg-deb -f "$deb" Package)
  version=$(dpkg-deb -f "$deb" Version)
  root=$work/$package
  dpkg-deb -R "$deb" "$root"

  debug=$work/$package-dbgsym
  build_ids=()
  while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    type=$(LC_ALL=C readelf -h "$file" | awk '/Type:/ { print $2 }')
    case "$type" in EXEC | DYN) ;; *) continue ;; esac
    id=$(LC_ALL=C readelf -n "$file" | awk '/Build ID:/ { print $3 }')
    if [ -z "$id" ]; then
      echo "run: ${file#"$root"} has no build-id for its debugging symbols" >&2
      exit 1
    fi
    target=$debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    mkdir -p "$(dirname "$target")"
    objcopy --only-keep-debug --compress-debug-sections "$file" "$target"
    chmod 0644 "$target"
    if [[ "$file" == *.so* ]]; then
      strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file"
    else
      strip --remove-section=.comment --remove-section=.note "$file"
    fi
    objcopy --add-gnu-debuglink="$target" "$file"
    build_ids+=("$id")
  done < <(find "$root" -path "$root/DEBIAN" -prune -o -type f -print0 | sort -z)

  while IFS= read -r -d '' archive; do
    strip --strip-debug --remove-section=.comment --remove-section=.note --enable-deterministic-archives \
      "$archive"
  done < <(find "$root" -path "$root/DEBIAN" -prune -o -type f -name '*.a' -print0 | sort -z)

  # A shared library's symbols file is a template that names the symbols by
  # their C++ names (packaging/libquarnelN.symbols); the package holds it
  # resolved against the library it holds, as dpkg-gensymbols writes it.
  if [ -f "$root/DEBIAN/symbols" ]; then
    mkdir -p "$work/symbols-$package/debian"
    (cd "$work/symbols-$package" &&
      dpkg-gensymbols -q -p"$package" -v"$version" -P"$root" -I"$root/DEBIAN/symbols" -O"$PWD/resolved")
    mv "$work/symbols-$package/resolved" "$root/DEBIAN/symbols"
    chmod 0644 "$root/DEBIAN/symbols"
  fi

  control=$root/DEBIAN/control
  field=$(awk -v p="$package" '$1 == p { print $2 }' "$multiarch_list")
  [ -n "$field" ] && set_field "$control" Multi-Arch "$field"
  set_field "$control" Installed-Size "$(installed_size "$root")"
  write_md5sums "$root"
  rm "$deb"
  build_deb "$root" "$deb"

  if [ ${#build_ids[@]} -gt 0 ]; then
    # The debug package's documentation is its package's, as dh_strip
    # links it.
    mkdir -p "$debug/usr/share/doc" "$debug/DEBIAN"
    ln -s "$package" "$debug/usr/share/doc/$package-dbgsym"
    {
      echo "Package: $package-dbgsym"
      source=$(dpkg-deb -f "$deb" Source)
      [ -n "$source" ] && echo "Source: $source"
      echo "Version: $version"
      echo "Auto-Built-Package: debug-symbols"
      echo "Architecture: $(dpkg-deb -f "$deb" Architecture)"
      # Its files are named by build-id, so it installs beside the same
      # package of every other architecture.
      [ "$field" = same ] && echo "Multi-Arch: same"
      echo "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
      echo "Installed-Size: $(installed_size "$debug")"
      echo "Depends: $package (= $version)"
      echo "Section: debug"
      echo "Priority: optional"
      echo "Description: debug symbols for $package"
      echo "Build-Ids: $(printf '%s\n' "${build_ids[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
    } >"$debug/DEBIAN/control"
    chmod 0644 "$debug/DEBIAN/control"
    write_md5sums "$debug"
    build_deb "$debug" "$folder/${package}-dbgsym_${version}_$(dpkg-deb -f "$deb" Architecture).ddeb"
  fi
done
