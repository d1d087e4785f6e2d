# Sourced by the benchmark scripts after they set $root (the repository root).

# The shared folder's subfolder $1 (corpus, tools): beside the checkout, or
# two levels up for a git worktree one level deeper than the main checkout.
find_shared() {
  for d in "$root/../shared/$1" "$root/../../shared/$1"; do
    [ -d "$d" ] && { (cd "$d" && pwd); return; }
  done
  return 1
}

# The folder of the default PDFs: $HALVANE_CORPUS, else the shared corpus;
# exits with status 2 when there is none.
corpus_folder() {
  local corpus=${HALVANE_CORPUS:-}
  [ -n "$corpus" ] || corpus=$(find_shared corpus) || { echo "no files given and no corpus" >&2; exit 2; }
  [ -d "$corpus" ] || { echo "no files given and no corpus at $corpus" >&2; exit 2; }
  echo "$corpus"
}

# Exits with status 2 unless halvane ($halvane) is built.
need_halvane() {
  [ -x "$halvane" ] || { echo "halvane not found at $halvane (build it, or use -b)" >&2; exit 2; }
}

# Exits with status 2 unless each named program is on the PATH; poppler-utils
# provides the pdfto* tools, /usr/bin/time comes from the package time.
need_programs() {
  local p
  for p in "$@"; do
    case $p in
      /usr/bin/time) [ -x "$p" ] || { echo "/usr/bin/time (package time) is missing" >&2; exit 2; } ;;
      pdfto*) command -v "$p" >/dev/null || { echo "$p (poppler-utils) is missing" >&2; exit 2; } ;;
      *) command -v "$p" >/dev/null || { echo "$p is missing" >&2; exit 2; } ;;
    esac
  done
}
