# Sourced: sets VELTO_CLANG and VELTO_CLANGXX to a clang that builds the tree (16 or later: the
# standard library's source_location needs it), the newest of Debian's versioned packages first.
# CC/CXX naming a clang win.
for v in 19 18 17 16 ""; do
  if command -v "clang++${v:+-$v}" >/dev/null; then
    major=$("clang++${v:+-$v}" -dumpversion | cut -d. -f1)
    if [ "$major" -ge 16 ]; then
      VELTO_CLANG=clang${v:+-$v}
      VELTO_CLANGXX=clang++${v:+-$v}
      break
    fi
  fi
done
case "${CXX:-}" in *clang++*) VELTO_CLANG=${CC:-clang}; VELTO_CLANGXX=$CXX ;; esac
if [ -z "${VELTO_CLANGXX:-}" ]; then
  echo "no clang 16 or later found: apt-get install clang-19 libclang-rt-19-dev" >&2
  exit 1
fi
export VELTO_CLANG VELTO_CLANGXX
