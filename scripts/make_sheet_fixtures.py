#!/usr/bin/env python3
"""Writes the small .xlsx fixtures of the data-file tests (tests/data/sheets/) from raw XML parts."""
import os
import sys
import zipfile

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "data", "sheets")

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
</Types>"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""


def workbook(sheets, date1904=False):
    pr = '<workbookPr date1904="1"/>' if date1904 else "<workbookPr/>"
    items = "".join(f'<sheet name="{name}" sheetId="{i + 1}" r:id="{rid}"/>' for i, (name, rid) in enumerate(sheets))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            f"{pr}<sheets>{items}</sheets></workbook>")


def rels(targets):
    items = "".join(f'<Relationship Id="{rid}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="{t}"/>'
                    for rid, t in targets)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">{items}</Relationships>')


def sheet(rows_xml, dimension="A1"):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            f'<dimension ref="{dimension}"/><sheetData>{rows_xml}</sheetData></worksheet>')


def shared(strings_xml):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' + strings_xml + "</sst>")


def write(name, parts):
    with zipfile.ZipFile(os.path.join(OUT, name), "w", zipfile.ZIP_DEFLATED) as z:
        for path, text in parts.items():
            z.writestr(path, text)


def book(name, sheet_parts, order, strings=None, date1904=False):
    parts = {"[Content_Types].xml": CONTENT_TYPES, "_rels/.rels": ROOT_RELS,
             "xl/workbook.xml": workbook(order, date1904),
             "xl/_rels/workbook.xml.rels": rels([(rid, target) for rid, target in sheet_parts.keys()])}
    for (rid, target), xml in sheet_parts.items():
        parts["xl/" + target] = xml
    if strings is not None:
        parts["xl/sharedStrings.xml"] = shared(strings)
    write(name, parts)


def main():
    os.makedirs(OUT, exist_ok=True)
    # Workbook order puts "Dados" (sheet2.xml) first; sheet1.xml must not be read.
    decoy = sheet('<row r="1"><c r="A1"><v>99</v></c><c r="B1"><v>98</v></c></row>')
    data_rows = (
        # title row of shared strings (dropped)
        '<row r="1"><c r="B1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c><c r="D1" t="s"><v>2</v></c></row>'
        # numbers, a shared string "1,5" and an inline string
        '<row r="2"><c r="B2"><v>1</v></c><c r="C2" t="s"><v>3</v></c><c r="D2" t="inlineStr"><is><t> 2.5 </t></is></c></row>'
        # a formula with its cached value, and a rich-text shared string "7" split in runs
        '<row r="3"><c r="B3"><f>B2+1</f><v>2</v></c><c r="C3" t="s"><v>4</v></c><c r="D3" t="str"><f>"8"</f><v>8</v></c></row>'
        # an empty cell in the middle (dropped)
        '<row r="4"><c r="B4"><v>3</v></c><c r="D4"><v>9</v></c></row>'
        # a boolean (missing) and an error (missing)
        '<row r="5"><c r="B5" t="b"><v>1</v></c><c r="C5"><v>4</v></c><c r="D5" t="e"><v>#DIV/0!</v></c></row>'
        # cells without references continue from the left; a date held as a serial number
        '<row r="6"><c r="B6"><v>5</v></c><c><v>1E-3</v></c><c><v>-7.25</v></c></row>'
        # rows without a number continue from the previous row; an ISO date cell
        '<row><c r="B7"><v>6</v></c><c r="C7" t="d"><v>2024-01-02T12:00:00</v></c><c r="D7"><v>45000.5</v></c></row>'
        # a formula without a cached result (empty) and "1,234.5" (missing)
        '<row r="8"><c r="B8"><f>X1</f></c><c r="C8" t="s"><v>5</v></c><c r="D8"><v>1</v></c></row>'
        # the same cell twice: the later one wins
        '<row r="9"><c r="B9"><v>100</v></c><c r="C9"><v>200</v></c><c r="D9"><v>300</v></c><c r="D9"><v>301</v></c></row>'
    )
    strings = ('<si><t>Tempo</t></si><si><t>Sinal</t></si><si><t>Ref</t></si><si><t>1,5</t></si>'
               '<si><r><t>7</t></r><rPh><t>99</t></rPh></si><si><t>1,234.5</t></si>')
    # The used range is B ... D; the declared dimension is false and huge.
    data = sheet(data_rows, dimension="A1:XFD1048576")
    book("basico.xlsx", {("rId1", "worksheets/sheet1.xml"): decoy, ("rId2", "worksheets/sheet2.xml"): data},
         [("Dados", "rId2"), ("Outra", "rId1")], strings)

    # Every numeric-looking cell sits in a row with an empty cell.
    gaps = sheet('<row r="1"><c r="A1"><v>1</v></c><c r="C1"><v>2</v></c></row>'
                 '<row r="2"><c r="B2"><v>3</v></c></row><row r="3"><c r="A3" t="inlineStr"><is><t>x</t></is></c>'
                 '<c r="B3" t="inlineStr"><is><t>y</t></is></c><c r="C3" t="inlineStr"><is><t>z</t></is></c></row>')
    book("sem_numeros.xlsx", {("rId1", "worksheets/sheet1.xml"): gaps}, [("Plan1", "rId1")])

    # A sheet part that inflates to about 3 MB (tests lower the cap to see it refused).
    big_rows = '<row><c><v>1.5</v></c><c><v>2.5</v></c></row>' * 80000
    book("grande.xlsx", {("rId1", "worksheets/sheet1.xml"): sheet(big_rows)}, [("Plan1", "rId1")])

    # A workbook whose shared string index points outside the table.
    bad = sheet('<row r="1"><c r="A1" t="s"><v>7</v></c><c r="B1"><v>1</v></c></row>')
    book("indice_invalido.xlsx", {("rId1", "worksheets/sheet1.xml"): bad}, [("Plan1", "rId1")], "<si><t>1</t></si>")

    # Rows out of order, a row given in two parts, a cell whose reference names another row.
    shuffled = sheet('<row r="3"><c r="A3"><v>3</v></c><c r="B3"><v>30</v></c></row>'
                     '<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>10</v></c></row>'
                     '<row r="2"><c r="A2"><v>2</v></c></row><row r="2"><c r="B2"><v>20</v></c></row>'
                     '<row r="4"><c r="A4"><v>4</v></c><c r="B5"><v>50</v></c></row>'
                     '<row r="5"><c r="A5"><v>5</v></c></row>')
    book("fora_de_ordem.xlsx", {("rId1", "worksheets/sheet1.xml"): shuffled}, [("Plan1", "rId1")])

    # A sheet with a document type declaration and an entity (no workbook has one).
    doctype = sheet('<row r="1"><c r="A1"><v>&um;</v></c><c r="B1"><v>2</v></c></row>').replace(
        '<worksheet', '<!DOCTYPE worksheet [<!ENTITY um "1">]><worksheet', 1)
    book("doctype.xlsx", {("rId1", "worksheets/sheet1.xml"): doctype}, [("Plan1", "rId1")])

    # Truncated copy of the basic workbook.
    with open(os.path.join(OUT, "basico.xlsx"), "rb") as f:
        whole = f.read()
    with open(os.path.join(OUT, "truncado.xlsx"), "wb") as f:
        f.write(whole[: len(whole) // 2])
    # An encrypted workbook is an OLE container, not a zip.
    with open(os.path.join(OUT, "criptografado.xlsx"), "wb") as f:
        f.write(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(504))


if __name__ == "__main__":
    main()
