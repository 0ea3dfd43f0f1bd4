#!/usr/bin/env bash
# The DLLs a Windows program of the build needs beside it, found by following its imports (and theirs) into
# the cross-built libraries and MinGW's runtime; Windows's own DLLs are left out. Copies them to DEST.
#   scripts/windows/runtime-dlls.sh PREFIX DEST PROGRAM.exe...
set -euo pipefail
prefix=$1
dest=$2
shift 2
triple=x86_64-w64-mingw32
search=("$prefix/bin" "/usr/$triple/lib" /usr/lib/gcc/$triple/*-posix)

find_dll() {
  local dir
  for dir in "${search[@]}"; do
    if [ -f "$dir/$1" ]; then echo "$dir/$1"; return 0; fi
  done
  return 0
}

declare -A seen=()
queue=("$@")
mkdir -p "$dest"
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for dll in $($triple-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    found=$(find_dll "$dll")
    [ -n "$found" ] || continue  # one of Windows's own
    cp -u "$found" "$dest/"
    queue+=("$found")
  done
done
