# The printable page as it comes out of the PDF output: a document with text, a heading, a
# table, a list, a to-do, coloured code and a numbered formula, saved as an A4 PDF by the
# program's printing engine, its first page through pdftoppm.
EXAMPLE="$(dirname "$VELTO_EXE")/print-example"
[ -x "$EXAMPLE" ] || fail "$EXAMPLE is not built"
command -v pdftoppm >/dev/null || fail "pdftoppm is missing (poppler-utils)"
pdf="$TMPDIR/print-page.pdf"
timeout 120 "$EXAMPLE" "$pdf" >>"$LOG.stderr" 2>&1 || fail "the PDF was not written"
pdfinfo "$pdf" | grep -q "(A4)" || fail "the PDF is not A4"
pdftoppm -r 80 -f 1 -l 1 -singlefile -png "$pdf" "$SCREENS_OUT/print-pdf-page"
echo "  wrote print-pdf-page.png"
