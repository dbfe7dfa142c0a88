#!/usr/bin/env sh
# runtimes_only.sh PROGRAM — PROGRAM needs the C and C++ runtimes alone (and the sanitizers'
# runtimes in a sanitizer build): no toolkit library.
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "no libraries listed for $1" >&2; exit 1; }
others=$(echo "$needed" | grep -v -E '^(lib(c|m|stdc\+\+|gcc_s|pthread|util|asan|ubsan|tsan)\.so|ld-linux)')
[ -z "$others" ] || { echo "$1 needs $others" >&2; exit 1; }
echo "$1 needs only: $(echo $needed)"
