/*
 * Reads the first sheet of a workbook from a zip archive in memory and yields each cell that holds
 * a value as a zero-based row, a column and a double, NaN standing for content that is not a
 * number. open_workbook must run first: it finds the sheet's part and the date epoch and converts
 * the shared strings, which SheetCells needs to resolve its cells. The sheet and the shared
 * strings stream block by block from stream_part into expat, while the two small parts are loaded
 * whole into pugixml. One public reader gathers the cells; the other builds the table directly.
 */
#include "core/data/xlsx_reader.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <tuple>
#include <type_traits>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "core/data/sheet_table.h"
#include "core/error.h"

namespace kovra {

namespace {

// Both limits are counts, so the highest zero-based index is one less. parse_reference therefore
// tests its one-based numbers with >, while SheetCells tests zero-based positions with >=.
constexpr std::uint32_t MAX_ROWS = 1048576;
constexpr std::uint32_t MAX_COLS = 16384;

const char* DAMAGED = "a planilha .xlsx está danificada ou não é um arquivo .xlsx válido.";

struct ZipCloser {
    // zip_discard closes the archive without trying to write anything back, which suits one opened
    // read-only.
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Hands the decompressed part to take(data, size) a block at a time; false when the archive has
// no such entry. The declared sizes are not trusted: the cap holds for what actually comes out.
template <class Take>
bool stream_part(zip_t* archive, const std::string& name, std::uint64_t max_bytes, Take&& take) {
    // Part names are matched without regard to case, so "xl/SharedStrings.xml" is found as well.
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return false;
    std::unique_ptr<zip_file_t, ZipFileCloser> file(
        zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        // An entry that exists but cannot be opened may be encrypted. The archive's error code
        // tells that case apart, so the user hears about the password rather than about damage.
        const int code = zip_error_code_zip(zip_get_error(archive));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            throw Error("a planilha está protegida por senha.");
        throw Error(DAMAGED);
    }
    std::uint64_t total = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) throw Error(DAMAGED);
        if (got == 0) break;
        // The block is counted before it is handed on, so take never receives bytes beyond the
        // cap, and at most one 64 KiB buffer is decompressed past it.
        total += static_cast<std::uint64_t>(got);
        if (total > max_bytes)
            throw Error("a planilha é grande demais para ser lida (conteúdo descompactado excessivo).");
        take(buffer.data(), static_cast<std::size_t>(got));
    }
    return true;
}

// The small parts (workbook and its relationships) are read whole into a document.
constexpr std::uint64_t MAX_SMALL_PART_BYTES = 16u << 20;

// Returns nullopt for a missing entry, which callers must tell apart from an entry that is present
// but empty. A caller's limits can lower the cap for these parts but not raise it.
std::optional<std::string> read_part(zip_t* archive, const std::string& name, const SheetLimits& limits) {
    std::string data;
    if (!stream_part(archive, name, std::min(limits.max_part_bytes, MAX_SMALL_PART_BYTES),
                     [&](const char* p, std::size_t n) { data.append(p, n); }))
        return std::nullopt;
    return data;
}

// Drops a namespace prefix, "x:sheet" giving "sheet", so matching does not depend on the prefix a
// writer chose. The view points into name and lives no longer than it.
std::string_view local_name(const char* name) {
    std::string_view s(name);
    const auto colon = s.rfind(':');
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// First child element with this local name, or a null node. pugixml lets a null node be searched
// too, so calls can be nested and a missing outer element simply ends as a null result.
pugi::xml_node child(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c.name()) == name) return c;
    return {};
}

void parse_xml(pugi::xml_document& doc, const std::string& data) {
    // load_buffer works on its own copy, so the document stays valid after data is gone.
    const auto result = doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_auto);
    if (!result) throw Error(DAMAGED);
}

// An expat parser fed a block at a time. Handlers never throw through the library: a fault
// stops the parser and is raised once it returns. A document type declaration is refused (a
// workbook has none, and entities are not expanded).
class XmlStream {
public:
    XmlStream() : parser_(XML_ParserCreate(nullptr)) {
        if (!parser_) throw std::bad_alloc();
        // The parser keeps the address of this object for its callbacks, which is why copying is
        // deleted below.
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &XmlStream::start_cb, &XmlStream::end_cb);
        XML_SetCharacterDataHandler(parser_, &XmlStream::text_cb);
        XML_SetStartDoctypeDeclHandler(parser_, &XmlStream::doctype_cb);
    }
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;
    virtual ~XmlStream() { XML_ParserFree(parser_); }

    void feed(const char* data, std::size_t size, bool last) {
        const auto status = XML_Parse(parser_, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE);
        // The stored fault is looked at first: stopping the parser also makes XML_Parse return an
        // error, and testing the status first would replace the specific message with the general
        // one for damage.
        if (fault_) std::rethrow_exception(fault_);
        if (status != XML_STATUS_OK) throw Error(DAMAGED);
    }

protected:
    virtual void on_start(std::string_view name, const char** attributes) = 0;
    virtual void on_end() = 0;
    virtual void on_text(std::string_view text) = 0;
    // The root element has depth 1. on_start and on_end see the same depth for the same element,
    // and the subclasses rely on that to pair them.
    std::size_t depth() const { return depth_; }

    // Expat passes names and values alternately, ended by a null pointer. The result is null when
    // the attribute is absent, and it is valid only during the callback, so it has to be copied to
    // be kept.
    static const char* attribute(const char** attributes, std::string_view name) {
        for (; attributes[0]; attributes += 2)
            if (local_name(attributes[0]) == name) return attributes[1];
        return nullptr;
    }

private:
    template <class F>
    static void guarded(void* self, F&& f) {
        auto* s = static_cast<XmlStream*>(self);
        // Expat may still deliver a few callbacks after XML_StopParser. Ignoring them keeps the
        // first fault and stops handlers from running on a half-updated state.
        if (s->fault_) return;
        try {
            f(*s);
        } catch (...) {
            s->fault_ = std::current_exception();
            XML_StopParser(s->parser_, XML_FALSE);
        }
    }
    static void start_cb(void* self, const XML_Char* name, const XML_Char** attributes) {
        guarded(self, [&](XmlStream& s) {
            // Raised before on_start and lowered after on_end, so both handlers count the element
            // itself.
            ++s.depth_;
            s.on_start(local_name(name), attributes);
        });
    }
    static void end_cb(void* self, const XML_Char*) {
        guarded(self, [&](XmlStream& s) {
            s.on_end();
            --s.depth_;
        });
    }
    static void text_cb(void* self, const XML_Char* text, int size) {
        // Expat may split one run of text over several calls, for instance where a block ends, so
        // handlers must append and not assign.
        guarded(self, [&](XmlStream& s) { s.on_text(std::string_view(text, static_cast<std::size_t>(size))); });
    }
    static void doctype_cb(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        guarded(self, [](XmlStream&) -> void { throw Error(DAMAGED); });
    }

    XML_Parser parser_;
    std::exception_ptr fault_;
    std::size_t depth_ = 0;
};

// Streams a part through an XmlStream; false when the archive has no such part.
bool parse_part(zip_t* archive, const std::string& name, const SheetLimits& limits, XmlStream& xml) {
    if (!stream_part(archive, name, limits.max_part_bytes,
                     [&](const char* p, std::size_t n) { xml.feed(p, n, false); }))
        return false;
    // The empty final call tells expat that the input is over. Without it a part cut off in the
    // middle would pass as complete; a part with no content at all fails here as well.
    xml.feed(nullptr, 0, true);
    return true;
}

// Collects the text of a string item: every <t> inside it or inside its runs (<r>), phonetic
// runs (<rPh>) left out. Call at the item's start, with its depth.
class ItemText {
public:
    void begin(std::size_t depth) {
        text_.clear();
        // The first flag stands for the item itself, so from here until the item's end the list is
        // not empty and active() is true.
        ok_.assign(1, true);
        base_ = depth;
    }
    bool active() const { return !ok_.empty(); }
    void start(std::string_view name) {
        // An element counts only if its parent counts and it is itself an <r> or a <t>. In
        // <si><rPh><t> the <rPh> pushes false and the <t> inherits it, so that text is left out;
        // in <si><r><t> all the flags are true.
        if (active()) ok_.push_back(ok_.back() && (name == "r" || name == "t"));
        in_t_ = active() && ok_.back() && name == "t";
    }
    // True when the item itself ends.
    bool end(std::size_t depth) {
        if (!active()) return false;
        in_t_ = false;
        // At the item's own depth the flags are cleared, which makes active() false, but the text
        // stays so that value() can be read until the next begin().
        if (depth == base_) {
            ok_.clear();
            return true;
        }
        ok_.pop_back();
        return false;
    }
    void text(std::string_view t) {
        if (in_t_) text_ += t;
    }
    const std::string& value() const { return text_; }

private:
    std::string text_;
    // One flag for each open element from the item downwards; empty outside an item.
    std::vector<bool> ok_;
    std::size_t base_ = 0;
    bool in_t_ = false;
};

// The shared strings, each kept only as the number its text converts to.
class SharedStrings final : public XmlStream {
public:
    explicit SharedStrings(std::size_t max) : max_(max) {}
    std::vector<double> numbers;

private:
    void on_start(std::string_view name, const char**) override {
        // Inside an item every start tag has to reach item_, because its list of flags must stay
        // in step with the end tags.
        if (item_.active()) {
            item_.start(name);
        } else if (depth() == 2 && name == "si") {
            item_.begin(depth());
        }
    }
    void on_end() override {
        if (!item_.end(depth())) return;
        // Cells refer to a string by its position, so an item whose text is no number still takes
        // a place, as NaN. Skipping it would shift all the later indexes.
        numbers.push_back(sheet_text_number(item_.value()));
        if (numbers.size() > max_) throw Error("a planilha tem textos demais para ser lida.");
    }
    void on_text(std::string_view t) override { item_.text(t); }

    std::size_t max_;
    ItemText item_;
};

std::vector<double> shared_strings(zip_t* archive, const SheetLimits& limits) {
    SharedStrings sst(limits.max_cells);
    // The result is ignored on purpose of the format: a workbook without text cells may lack this
    // part. The list is then empty, and a cell that does refer to a shared string is refused in
    // SheetCells::end_cell.
    parse_part(archive, "xl/sharedStrings.xml", limits, sst);
    // The move is spelled out because a member of a local object is not moved implicitly; without
    // it the whole vector would be copied.
    return std::move(sst.numbers);
}

// Path of the first sheet in workbook order, and whether the workbook counts dates from 1904.
std::pair<std::string, bool> first_sheet(zip_t* archive, const SheetLimits& limits) {
    const auto workbook = read_part(archive, "xl/workbook.xml", limits);
    if (!workbook) {
        // An archive without a workbook part is still read if it has a sheet under the customary
        // name; dates then count from the 1900 epoch.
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
    // A missing <sheets> and an empty one both end here as a null node and give the same error.
    const pugi::xml_node sheet = child(child(root, "sheets"), "sheet");
    if (!sheet) throw Error("a planilha não tem nenhuma folha.");
    std::string rel_id;
    for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        // The relationship id is the "id" attribute that carries a namespace prefix, whatever the
        // prefix is. Requiring the colon keeps a plain "id" from being taken for it.
        if (name.find(':') != std::string_view::npos && local_name(a.name()) == "id") rel_id = a.value();
    }
    const auto rels = read_part(archive, "xl/_rels/workbook.xml.rels", limits);
    if (rels && !rel_id.empty()) {
        pugi::xml_document rdoc;
        parse_xml(rdoc, *rels);
        for (pugi::xml_node r = rdoc.document_element().first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element || r.attribute("Id").value() != rel_id) continue;
            std::string target = r.attribute("Target").value();
            // A target with a leading slash counts from the archive's root, where entry names have
            // no slash; others are relative to xl/. So "/xl/worksheets/sheet2.xml" and
            // "worksheets/sheet2.xml" lead to the same entry.
            if (!target.empty() && target.front() == '/') return {target.substr(1), date1904};
            while (target.rfind("./", 0) == 0) target.erase(0, 2);
            return {"xl/" + target, date1904};
        }
    }
    // Used when the relationships are missing, or when the sheet has no id or one that none of
    // them lists.
    return {"xl/worksheets/sheet1.xml", date1904};
}

// "B12" -> column 1, row 11; false when it is not a cell reference.
bool parse_reference(std::string_view ref, std::uint32_t& row, std::uint32_t& col) {
    std::size_t i = 0;
    std::uint64_t c = 0;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        const char ch = static_cast<char>(ref[i] & ~0x20);
        // Letters are base-26 digits from 1 to 26: "AA" gives 1 * 26 + 1 = 27, which is column 26
        // counted from zero. The limit is tested at each letter, so a long run of letters cannot
        // overflow c.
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
    // The outputs are written only on success; a failed call leaves the caller's row and column as
    // they were.
    row = static_cast<std::uint32_t>(r - 1);
    col = static_cast<std::uint32_t>(c - 1);
    return true;
}

// Accepts plain decimal digits only, without sign or spaces. The cap of 2^40 is tested at each
// digit, well before 64 bits could overflow. On failure out may hold a partial value.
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
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end. 1970-01-01 becomes year 1969: era 4, year of era 369, day of year
    // 306, and the sum comes to 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

// Tries a date first, then a time. "2024-05-01T12:30:00" gives 45413 whole days from 1899-12-30
// plus 45000 / 86400, about 45413.5208; with the 1904 epoch the days are 43951. Text that does not
// have the shape of a date is read as a time from its first character, with zero days.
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
    // The length test comes first, so that text[4] and text[7] exist when they are read.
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
    // Seconds are optional: "12:30" is accepted and leaves them at zero.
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

namespace {

// The cells of <sheetData> in document order, handed to on_cell(row, col, value), which
// returns false to stop the read.
template <class OnCell>
class SheetCells final : public XmlStream {
public:
    SheetCells(const std::vector<double>& strings, bool date1904, const SheetLimits& limits, OnCell& on_cell)
        : strings_(strings), date1904_(date1904), limits_(limits), on_cell_(on_cell) {}
    // Once set, further cells are not delivered or counted, but the rest of the part is still
    // parsed, so damage further on is still reported.
    bool stopped = false;

private:
    // Where the parser stands in the sheet. An inline string has no state of its own: in_ stays at
    // CELL while inline_ is active.
    enum class In { OTHER, SHEET_DATA, ROW, CELL, VALUE };

    void on_start(std::string_view name, const char** attributes) override {
        // While an inline string is open it takes all the tags, and on_end does the same, so its
        // inner elements never touch the cell's state.
        if (inline_.active()) return inline_.start(name);
        const std::size_t d = depth();
        if (d == 2 && name == "sheetData" && !seen_data_) {
            seen_data_ = true;
            in_ = In::SHEET_DATA;
        } else if (d == 3 && in_ == In::SHEET_DATA && name == "row") {
            std::uint64_t r;
            const char* ref = attribute(attributes, "r");
            // The row number is optional. A row without one follows the row before it: after r="5"
            // the zero-based row is 4, and the next unnumbered row becomes 5.
            if (ref && parse_uint(ref, r) && r >= 1) next_row_ = r - 1;
            // Tested on the 64-bit value, because parse_uint lets through numbers that would be
            // cut short by the conversion to 32 bits below.
            if (next_row_ >= MAX_ROWS) throw Error("a planilha tem linhas demais.");
            row_ = static_cast<std::uint32_t>(next_row_);
            next_col_ = 0;
            in_ = In::ROW;
        } else if (d == 4 && in_ == In::ROW && name == "c") {
            // The position defaults to the cell after the last one in the row. A reference, when
            // present, replaces both the row and the column, and the following unnumbered cells go
            // on from its column.
            cell_row_ = row_;
            cell_col_ = next_col_;
            const char* ref = attribute(attributes, "r");
            if (ref && !parse_reference(ref, cell_row_, cell_col_)) throw Error(DAMAGED);
            if (cell_col_ >= MAX_COLS) throw Error("a planilha tem colunas demais.");
            next_col_ = cell_col_ + 1;
            const char* type = attribute(attributes, "t");
            type_ = type ? type : "";
            // Everything gathered for the previous cell is dropped here, otherwise a blank cell
            // could take over its value.
            has_v_ = has_is_ = false;
            v_.clear();
            in_ = In::CELL;
        } else if (d == 5 && in_ == In::CELL && name == "v" && !has_v_) {
            has_v_ = true;
            in_ = In::VALUE;
        } else if (d == 5 && in_ == In::CELL && name == "is" && !has_is_) {
            has_is_ = true;
            inline_.begin(d);
        }
    }

    void on_end() override {
        if (inline_.active()) {
            inline_.end(depth());
            return;
        }
        const std::size_t d = depth();
        if (d == 5 && in_ == In::VALUE) {
            in_ = In::CELL;
        } else if (d == 4 && in_ == In::CELL) {
            in_ = In::ROW;
            end_cell();
        } else if (d == 3 && in_ == In::ROW) {
            // Counts on from the number of the row element, not from the references of the cells
            // in it.
            next_row_ = static_cast<std::uint64_t>(row_) + 1;
            in_ = In::SHEET_DATA;
        } else if (d == 2 && in_ == In::SHEET_DATA) {
            in_ = In::OTHER;
        }
    }

    void on_text(std::string_view t) override {
        if (inline_.active()) inline_.text(t);
        else if (in_ == In::VALUE) v_ += t;
    }

    void end_cell() {
        if (stopped) return;
        double value;
        // An <is> without a <v> is read as inline text whatever the type says, and the type
        // "inlineStr" without an <is> is an empty cell, so it is not delivered.
        if (type_ == "inlineStr" || (!has_v_ && has_is_)) {
            if (!has_is_) return;
            value = sheet_text_number(inline_.value());
        } else {
            if (!has_v_) return;  // no value (a formula without a cached result, a styled blank)
            if (type_ == "s") {
                std::uint64_t k;
                // The index must point into the list already converted; anything else means the
                // parts do not fit together.
                if (!parse_uint(v_, k) || k >= strings_.size()) throw Error(DAMAGED);
                value = strings_[static_cast<std::size_t>(k)];
            } else if (type_ == "b" || type_ == "e") {
                // A boolean or an error is still delivered, as NaN: the cell exists and counts
                // towards the table's width, but it has no number.
                value = std::numeric_limits<double>::quiet_NaN();
            } else if (type_ == "d") {
                value = iso_datetime_serial(v_, date1904_);
            } else {
                // Numbers, formula texts and cells with no type or an unknown one share this path;
                // text that does not convert becomes NaN.
                value = sheet_text_number(v_);
            }
        }
        // Counts delivered cells only, so styled blanks do not use up the limit. Exactly max_cells
        // cells are accepted.
        if (++cells_ > limits_.max_cells) throw Error("a planilha tem células demais para ser lida.");
        if (!on_cell_(cell_row_, cell_col_, value)) stopped = true;
    }

    const std::vector<double>& strings_;
    bool date1904_;
    const SheetLimits& limits_;
    OnCell& on_cell_;
    In in_ = In::OTHER;
    bool seen_data_ = false;
    std::uint64_t next_row_ = 0;
    std::uint32_t row_ = 0, next_col_ = 0, cell_row_ = 0, cell_col_ = 0;
    std::string type_, v_;
    bool has_v_ = false, has_is_ = false;
    ItemText inline_;
    std::size_t cells_ = 0;
};

// The archive reads from the caller's bytes in place, so a Workbook must not outlive the buffer it
// was opened from.
struct Workbook {
    ZipPtr archive;
    std::string sheet_path;
    bool date1904 = false;
    std::vector<double> strings;
};

Workbook open_workbook(std::string_view bytes, const SheetLimits& limits) {
    static constexpr char OLE[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // Tested first so that such a file gets a message of its own instead of the general one for
    // damage.
    if (bytes.substr(0, 8) == std::string_view(OLE, 8))
        throw Error("a planilha está protegida por senha (criptografada) ou não é um arquivo .xlsx.");
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip that it does not own the buffer and must not free it.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw Error(DAMAGED);
    }
    Workbook book;
    // On success the archive takes over the source and frees it when closed; on failure the source
    // still belongs to this function, hence the zip_source_free below.
    book.archive.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!book.archive) {
        zip_source_free(source);
        throw Error(DAMAGED);
    }
    std::tie(book.sheet_path, book.date1904) = first_sheet(book.archive.get(), limits);
    book.strings = shared_strings(book.archive.get(), limits);
    return book;
}

// Streams the first sheet's cells to on_cell; false when on_cell stopped it.
template <class OnCell>
bool read_cells(const Workbook& book, const SheetLimits& limits, OnCell&& on_cell) {
    // For a callable passed as an lvalue OnCell is deduced as a reference type; it is stripped
    // because SheetCells adds the reference itself. The parser only borrows its arguments, all of
    // which outlive this call.
    SheetCells<std::remove_reference_t<OnCell>> sheet(book.strings, book.date1904, limits, on_cell);
    // Unlike the shared strings, the sheet's own part is required.
    if (!parse_part(book.archive.get(), book.sheet_path, limits, sheet)) throw Error(DAMAGED);
    return !sheet.stopped;
}

}  // namespace

std::vector<SheetCell> read_xlsx_bytes(std::string_view bytes, const SheetLimits& limits) {
    const Workbook book = open_workbook(bytes, limits);
    std::vector<SheetCell> cells;
    // The callback never stops the read, so the result of read_cells carries nothing here.
    read_cells(book, limits, [&](std::uint32_t row, std::uint32_t col, double value) {
        cells.push_back({row, col, value});
        return true;
    });
    return cells;
}

DataTable read_xlsx_table(std::string_view bytes, const SheetLimits& limits) {
    const Workbook book = open_workbook(bytes, limits);
    {
        // The inner scope frees the partly built table before the second pass starts to gather
        // cells, so the two are not in memory together.
        SheetTableBuilder builder(MAX_ROWS, limits.max_cells);
        if (read_cells(book, limits, [&](std::uint32_t row, std::uint32_t col, double value) {
                return builder.add(row, col, value);
            }))
            return builder.finish();
    }
    // Cells out of row order (or given twice): gather them all and sort.
    std::vector<SheetCell> cells;
    // The sheet is decompressed and parsed again from its start, with a new SheetCells and so a
    // new cell count; the archive and the converted strings are reused.
    read_cells(book, limits, [&](std::uint32_t row, std::uint32_t col, double value) {
        cells.push_back({row, col, value});
        return true;
    });
    return table_from_cells(std::move(cells));
}

}  // namespace kovra
