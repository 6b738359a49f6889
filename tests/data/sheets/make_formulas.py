#!/usr/bin/env python3
"""Writes formulas.xls and formulas.xlsx next to this script: one workbook with formula cells
of every result kind, saved by LibreOffice in both formats (LibreOffice stores the computed
result of each formula, as Excel does).

usage: make_formulas.py   (needs `libreoffice` on the path)
"""
import os
import shutil
import subprocess
import tempfile

out_dir = os.path.dirname(os.path.abspath(__file__))

# First sheet: column A numbers (one a formula), column B formulas with number, error, boolean,
# text and empty-text results; row 9 holds a title. The second sheet must not be read.
FIRST = [
    [10, 1.5],
    ["=20", "=[.A1]/5"],
    [30, "=1/0"],
    [40, "=TRUE()"],
    [50, '="abc"'],
    [60, '="7,5"'],
    [70, '=""'],
    [80.25, "=[.A8]*4"],
    ["Título", 3],
    [123456789, "=-[.A10]"],
]
SECOND = [[1, 2], [3, 4]]


def cell(v):
    if isinstance(v, str) and v.startswith("="):
        quoted = v.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")
        return '<table:table-cell table:formula="of:%s"/>' % quoted
    if isinstance(v, str):
        return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % v
    return '<table:table-cell office:value-type="float" office:value="%r"/>' % v


def table(name, rows):
    body = "".join("<table:table-row>%s</table:table-row>" % "".join(cell(v) for v in r) for r in rows)
    return '<table:table table:name="%s">%s</table:table>' % (name, body)


DOC = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2" '
    'office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
    "<office:body><office:spreadsheet>%s%s</office:spreadsheet></office:body></office:document>"
    % (table("Medidas", FIRST), table("Outra", SECOND))
)

with tempfile.TemporaryDirectory() as work:
    source = os.path.join(work, "formulas.fods")
    with open(source, "w", encoding="utf-8") as f:
        f.write(DOC)
    for fmt in ("xls", "xlsx"):
        subprocess.run(["libreoffice", "--headless", "--convert-to", fmt, "--outdir", work, source], check=True,
                       stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "formulas." + fmt), out_dir)
