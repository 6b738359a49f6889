#!/usr/bin/env python3
"""Writes two workbooks next to this script, each saved by LibreOffice as .xls and .xlsx:
formulas.*, formula cells of every result kind (LibreOffice stores the computed result of each
formula, as Excel does), and textos.*, 1800 distinct text cells, some with characters beyond
Latin-1, so that the shared strings of the .xls span several CONTINUE records.

usage: make_sheets.py   (needs `libreoffice` on the path)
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

# Row i: "i,k" padded with blanks (a number) or "ção i" (not one); str(i) or "Ωi" (not one).
TEXTS = [
    ["%10s%d,%d%10s" % ("", i, i % 7, "") if i % 3 else "ção %d" % i, "Ω%d" % i if i % 5 == 0 else str(i)]
    for i in range(900)
]


def cell(v):
    if isinstance(v, str) and v.startswith("="):
        quoted = v.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")
        return '<table:table-cell table:formula="of:%s"/>' % quoted
    if isinstance(v, str):
        v = v.replace(" ", "<text:s/>")
        return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % v
    return '<table:table-cell office:value-type="float" office:value="%r"/>' % v


def table(name, rows):
    body = "".join("<table:table-row>%s</table:table-row>" % "".join(cell(v) for v in r) for r in rows)
    return '<table:table table:name="%s">%s</table:table>' % (name, body)


def document(*tables):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
        'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2" '
        'office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
        "<office:body><office:spreadsheet>%s</office:spreadsheet></office:body></office:document>" % "".join(tables)
    )


with tempfile.TemporaryDirectory() as work:
    for name, doc in (("formulas", document(table("Medidas", FIRST), table("Outra", SECOND))),
                      ("textos", document(table("Textos", TEXTS)))):
        source = os.path.join(work, name + ".fods")
        with open(source, "w", encoding="utf-8") as f:
            f.write(doc)
        for fmt in ("xls", "xlsx"):
            subprocess.run(["libreoffice", "--headless", "--convert-to", fmt, "--outdir", work, source], check=True,
                           stdout=subprocess.DEVNULL)
            shutil.copy(os.path.join(work, name + "." + fmt), out_dir)
