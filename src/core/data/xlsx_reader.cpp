#include "core/data/xlsx_reader.h"

#include <zip.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "core/error.h"

namespace kovra {

namespace {

constexpr std::uint32_t MAX_ROWS = 1048576;
constexpr std::uint32_t MAX_COLS = 16384;

const char* DAMAGED = "a planilha .xlsx está danificada ou não é um arquivo .xlsx válido.";

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Whole decompressed part, or nullopt when the archive has no such entry.
std::optional<std::string> read_part(zip_t* archive, const std::string& name, const SheetLimits& limits) {
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    std::unique_ptr<zip_file_t, ZipFileCloser> file(
        zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(archive));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            throw Error("a planilha está protegida por senha.");
        throw Error(DAMAGED);
    }
    std::string data;
    char buffer[1 << 16];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
        if (got < 0) throw Error(DAMAGED);
        if (got == 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
        // The declared sizes are not trusted: the cap holds for what actually comes out.
        if (data.size() > limits.max_part_bytes)
            throw Error("a planilha é grande demais para ser lida (conteúdo descompactado excessivo).");
    }
    return data;
}

std::string_view local_name(const char* name) {
    std::string_view s(name);
    const auto colon = s.rfind(':');
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

pugi::xml_node child(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c.name()) == name) return c;
    return {};
}

void parse_xml(pugi::xml_document& doc, const std::string& data) {
    const auto result = doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_auto);
    if (!result) throw Error(DAMAGED);
}

// Text of a string item: every <t> inside it, phonetic runs (<rPh>) left out.
void collect_text(pugi::xml_node node, std::string& out) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const auto name = local_name(c.name());
        if (name == "t") out += c.child_value();
        else if (name == "r") collect_text(c, out);
    }
}

std::vector<std::string> shared_strings(zip_t* archive, const SheetLimits& limits) {
    std::vector<std::string> strings;
    const auto data = read_part(archive, "xl/sharedStrings.xml", limits);
    if (!data) return strings;
    pugi::xml_document doc;
    parse_xml(doc, *data);
    pugi::xml_node sst = doc.document_element();
    for (pugi::xml_node si = sst.first_child(); si; si = si.next_sibling()) {
        if (si.type() != pugi::node_element || local_name(si.name()) != "si") continue;
        std::string text;
        collect_text(si, text);
        strings.push_back(std::move(text));
        if (strings.size() > limits.max_cells) throw Error("a planilha tem textos demais para ser lida.");
    }
    return strings;
}

// Path of the first sheet in workbook order, and whether the workbook counts dates from 1904.
std::pair<std::string, bool> first_sheet(zip_t* archive, const SheetLimits& limits) {
    const auto workbook = read_part(archive, "xl/workbook.xml", limits);
    if (!workbook) {
        if (zip_name_locate(archive, "xl/worksheets/sheet1.xml", ZIP_FL_NOCASE) >= 0)
            return {"xl/worksheets/sheet1.xml", false};
        throw Error(DAMAGED);
    }
    pugi::xml_document doc;
    parse_xml(doc, *workbook);
    const pugi::xml_node root = doc.document_element();
    bool date1904 = false;
    if (const auto pr = child(root, "workbookPr")) {
        const std::string_view v = pr.attribute("date1904").value();
        date1904 = (v == "1" || v == "true");
    }
    const pugi::xml_node sheet = child(child(root, "sheets"), "sheet");
    if (!sheet) throw Error("a planilha não tem nenhuma folha.");
    std::string rel_id;
    for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        if (name.find(':') != std::string_view::npos && local_name(a.name()) == "id") rel_id = a.value();
    }
    const auto rels = read_part(archive, "xl/_rels/workbook.xml.rels", limits);
    if (rels && !rel_id.empty()) {
        pugi::xml_document rdoc;
        parse_xml(rdoc, *rels);
        for (pugi::xml_node r = rdoc.document_element().first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element || r.attribute("Id").value() != rel_id) continue;
            std::string target = r.attribute("Target").value();
            if (!target.empty() && target.front() == '/') return {target.substr(1), date1904};
            while (target.rfind("./", 0) == 0) target.erase(0, 2);
            return {"xl/" + target, date1904};
        }
    }
    return {"xl/worksheets/sheet1.xml", date1904};
}

// "B12" -> column 1, row 11; false when it is not a cell reference.
bool parse_reference(std::string_view ref, std::uint32_t& row, std::uint32_t& col) {
    std::size_t i = 0;
    std::uint64_t c = 0;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        const char ch = static_cast<char>(ref[i] & ~0x20);
        c = c * 26 + static_cast<std::uint64_t>(ch - 'A' + 1);
        if (c > MAX_COLS) return false;
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    std::uint64_t r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return false;
        r = r * 10 + static_cast<std::uint64_t>(ref[i] - '0');
        if (r > MAX_ROWS) return false;
    }
    if (r == 0) return false;
    row = static_cast<std::uint32_t>(r - 1);
    col = static_cast<std::uint32_t>(c - 1);
    return true;
}

bool parse_uint(std::string_view s, std::uint64_t& out) {
    if (s.empty()) return false;
    out = 0;
    for (const char ch : s) {
        if (ch < '0' || ch > '9') return false;
        out = out * 10 + static_cast<std::uint64_t>(ch - '0');
        if (out > (1ull << 40)) return false;
    }
    return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date (Hinnant's algorithm).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

double iso_datetime_serial(std::string_view text, bool date1904) {
    auto number = [&](std::size_t pos, std::size_t len, unsigned& out) {
        if (pos + len > text.size()) return false;
        out = 0;
        for (std::size_t i = pos; i < pos + len; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return true;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double days = 0.0;
    std::size_t pos = 0;
    unsigned y, mo, d;
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-' && number(0, 4, y) && number(5, 2, mo) &&
        number(8, 2, d)) {
        if (mo < 1 || mo > 12 || d < 1 || d > 31) return nan;
        const long long epoch = date1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30);
        days = static_cast<double>(days_from_civil(y, mo, d) - epoch);
        pos = 10;
        if (pos == text.size()) return days;
        if (text[pos] != 'T' && text[pos] != ' ') return nan;
        ++pos;
    }
    unsigned h, mi, s = 0;
    if (!number(pos, 2, h) || pos + 2 >= text.size() || text[pos + 2] != ':' || !number(pos + 3, 2, mi))
        return nan;
    double seconds = 0.0;
    if (pos + 5 < text.size() && text[pos + 5] == ':' && number(pos + 6, 2, s)) {
        seconds = s;
        std::size_t q = pos + 8;
        if (q < text.size() && text[q] == '.') {
            double scale = 0.1;
            for (++q; q < text.size() && text[q] >= '0' && text[q] <= '9'; ++q, scale /= 10)
                seconds += (text[q] - '0') * scale;
        }
    }
    return days + (h * 3600.0 + mi * 60.0 + seconds) / 86400.0;
}

std::vector<SheetCell> read_xlsx_bytes(std::string_view bytes, const SheetLimits& limits) {
    static constexpr char OLE[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (bytes.substr(0, 8) == std::string_view(OLE, 8))
        throw Error("a planilha está protegida por senha (criptografada) ou não é um arquivo .xlsx.");
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw Error(DAMAGED);
    }
    ZipPtr archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        throw Error(DAMAGED);
    }

    const auto [sheet_path, date1904] = first_sheet(archive.get(), limits);
    const std::vector<std::string> strings = shared_strings(archive.get(), limits);
    const auto sheet_xml = read_part(archive.get(), sheet_path, limits);
    if (!sheet_xml) throw Error(DAMAGED);
    pugi::xml_document doc;
    parse_xml(doc, *sheet_xml);
    const pugi::xml_node data = child(doc.document_element(), "sheetData");

    std::vector<SheetCell> cells;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t next_row = 0;
    for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || local_name(row.name()) != "row") continue;
        std::uint64_t r;
        if (parse_uint(row.attribute("r").value(), r) && r >= 1) next_row = r - 1;
        if (next_row >= MAX_ROWS) throw Error("a planilha tem linhas demais.");
        const auto row_index = static_cast<std::uint32_t>(next_row);
        std::uint32_t next_col = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || local_name(c.name()) != "c") continue;
            std::uint32_t cr = row_index, cc = next_col;
            const pugi::xml_attribute ref = c.attribute("r");
            if (ref && !parse_reference(ref.value(), cr, cc)) throw Error(DAMAGED);
            if (!ref) cr = row_index;
            if (cc >= MAX_COLS) throw Error("a planilha tem colunas demais.");
            next_col = cc + 1;

            const std::string_view type = c.attribute("t").value();
            const pugi::xml_node v = child(c, "v");
            const pugi::xml_node is = child(c, "is");
            double value;
            if (type == "inlineStr" || (!v && is)) {
                if (!is) continue;
                std::string text;
                collect_text(is, text);
                value = sheet_text_number(text);
            } else {
                if (!v) continue;  // no value (a formula without a cached result, a styled blank)
                const char* text = v.child_value();
                if (type == "s") {
                    std::uint64_t k;
                    if (!parse_uint(text, k) || k >= strings.size()) throw Error(DAMAGED);
                    value = sheet_text_number(strings[static_cast<std::size_t>(k)]);
                } else if (type == "b" || type == "e") {
                    value = nan;
                } else if (type == "d") {
                    value = iso_datetime_serial(text, date1904);
                } else {
                    value = sheet_text_number(text);
                }
            }
            cells.push_back({cr, cc, value});
            if (cells.size() > limits.max_cells) throw Error("a planilha tem células demais para ser lida.");
        }
        next_row = static_cast<std::uint64_t>(row_index) + 1;
    }
    return cells;
}

}  // namespace kovra
