#!/usr/bin/env bash
# The shared library exports the public interface and nothing else: every
# defined dynamic symbol (a DLL: every export) belongs to a class or
# function that a public header marks with QUARNEL_API, none to an internal
# namespace or to the standard library, and an ELF library's SONAME carries
# its major version.
#   exported_symbols.sh LIBRARY PUBLIC_HEADER_DIR SONAME [OBJDUMP]
# SONAME is "-" for a DLL, which OBJDUMP (the toolchain's) then reads.
set -euo pipefail
library=$1 headers=$2 soname=$3 objdump=${4:-objdump}

fail=0
if [ "$soname" != "-" ]; then
  actual=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p')
  if [ "$actual" != "$soname" ]; then
    echo "SONAME is \"$actual\", not \"$soname\"" >&2
    fail=1
  fi
fi

# The demangled names of what the library exports.
exported() {
  if [ "$soname" = "-" ]; then
    "$objdump" -p "$library" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed 1d | awk 'NF {print $NF}' |
      c++filt
  else
    nm -D --defined-only -C "$library" | awk '$2 != "A" {$1 = ""; $2 = ""; sub(/^ +/, ""); print}'
  fi
}

# The marked names: classes exported whole ("class QUARNEL_API TProgressBar"),
# classes exported member by member ("class QUARNEL_CLASS_API TQuarnel",
# each exported member on a QUARNEL_MEMBER_API line) and functions (the
# identifier before the parenthesis on a QUARNEL_API line).
classes=$(grep -ho 'class QUARNEL_API [A-Za-z_0-9]*' "$headers"/*.h | awk '{print $3}' | sort -u)
by_member=$(grep -ho 'class QUARNEL_CLASS_API [A-Za-z_0-9]*' "$headers"/*.h | awk '{print $3}' | sort -u)
members=$(grep -h 'QUARNEL_MEMBER_API' "$headers"/*.h | grep -o '~\?[A-Za-z_][A-Za-z_0-9]*(' | tr -d '(' | sort -u)
functions=$(grep -h 'QUARNEL_API' "$headers"/*.h | grep -v '^ *#\|class QUARNEL_API' |
  grep -o '[A-Za-z_][A-Za-z_0-9]*(' | tr -d '(' | sort -u)
[ -n "$classes" ] && [ -n "$functions" ] || { echo "no marked names in $headers" >&2; exit 1; }

count=0
while IFS= read -r symbol; do
  count=$((count + 1))
  entity=${symbol%%@*}
  entity=${entity#typeinfo name for }
  entity=${entity#typeinfo for }
  entity=${entity#vtable for }
  entity=${entity%%(*}
  entity=${entity%%\[abi:*}
  case "$entity" in
    std::* | __gnu_cxx::* | quarnel::container::* | quarnel::component::* | quarnel::platform::* | quarnel::cipher::* | quarnel::capi::*)
      echo "internal symbol exported: $symbol" >&2; fail=1; continue ;;
  esac
  # Namespace quarnel or none; then a marked class (or a member of one)
  # or a marked function.
  name=${entity#quarnel::}
  head=${name%%::*}
  if grep -qx -- "$head" <<<"$by_member"; then
    # The class's vtable and type information, and its marked members.
    member=${name#"$head"::}
    case "$symbol" in "vtable for "* | "typeinfo for "* | "typeinfo name for "*) continue ;; esac
    if [ "$member" = "$name" ] || ! grep -qx -- "$member" <<<"$members"; then
      echo "exported but not a public member: $symbol" >&2
      fail=1
    fi
    continue
  fi
  if ! grep -qx -- "$head" <<<"$classes" && ! { [ "$head" = "$name" ] && grep -qx -- "$name" <<<"$functions"; }; then
    echo "exported but not public: $symbol" >&2
    fail=1
  fi
done < <(exported)

echo "$count exported symbols"
[ "$count" -gt 0 ] || { echo "nothing exported" >&2; fail=1; }
exit $fail
