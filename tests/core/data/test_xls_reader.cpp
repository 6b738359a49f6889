#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/sheet_files.h"
#include "core/data/xls_builder.h"
#include "core/data/xls_reader.h"
#include "core/error.h"
#include "core/reference_data.h"
#include "param_names.h"

using namespace kovra;
using namespace kovra::testing::xls;
using kovra::testing::Bytes;
using kovra::testing::xls::Layout;
using kovra::testing::slurp;
using kovra::testing::TempFile;
using kovra::testing::test_data;

namespace {

// The table read from a workbook file's bytes, or the error text.
struct Outcome {
    std::vector<Array> columns;
    std::string error;
};

Outcome read_workbook(const std::string& bytes) {
    TempFile f("caso.xls", bytes);
    try {
        return {read_data_file(f.path()).columns, ""};
    } catch (const Error& e) {
        return {{}, e.what()};
    }
}

// A number as its RK form: an integer (optionally hundredths) or a double cut to its top 30 bits.
std::uint32_t rk_int(std::int32_t v, bool hundredths = false) {
    return (static_cast<std::uint32_t>(v) << 2) | 2u | (hundredths ? 1u : 0u);
}
std::uint32_t rk_double_top(std::uint32_t high_word, bool hundredths = false) {
    return (high_word & ~3u) | (hundredths ? 1u : 0u);
}

struct TableCase {
    const char* name;
    std::string file;
    std::vector<Array> columns;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class XlsTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(XlsTables, Read) {
    const Outcome got = read_workbook(GetParam().file);
    EXPECT_EQ(got.error, "");
    ASSERT_EQ(got.columns.size(), GetParam().columns.size());
    for (std::size_t c = 0; c < got.columns.size(); ++c) EXPECT_EQ(got.columns[c], GetParam().columns[c]) << "coluna " << c;
}

// An SST of four strings over three CONTINUE records: "12,5" split inside its characters, the
// second part restated as two-byte characters; "7" with two rich-text runs and a phonetic block
// that cross the next boundary; "abc"; and "-3" whose two-byte characters go back to one byte
// after the boundary.
std::string shared_strings() {
    const std::string sst = Bytes{}.u32(4).u32(4).u16(4).u8(0).raw("12");
    const std::string c1 = Bytes{}.u8(1).u16(',').u16('5').u16(1).u8(0x0C).u16(2).u32(6).raw("7").u32(0x00010000);
    const std::string c2 = Bytes{}.u32(0x00020001).raw("ABCDEF").u16(3).u8(0).raw("abc").u16(2).u8(1).u16('-');
    const std::string c3 = Bytes{}.u8(0).raw("3");
    return record(SST, sst) + record(CONTINUE, c1) + record(CONTINUE, c2) + record(CONTINUE, c3);
}

// A BIFF5 workbook ("Book" stream, 8-bit strings without a flags byte, no SST).
std::string biff5_file() {
    const std::string sheet = label(0, 0, "Tempo", true) + label(0, 1, "Sinal", true) + number(1, 0, 0.5) +
                              rk(1, 1, rk_int(3)) + mulrk(2, 0, {rk_int(1), rk_int(425, true)}) +
                              formula(3, 0, 2.5) + formula_tagged(3, 1, 0) + string_result("1,25", true) +
                              label(4, 0, "8", true) + formula(4, 1, -1);
    return compound_file(workbook({{sheet}}, "", true), "Book");
}

// A regular (not mini) stream: 300 number rows.
std::string large_sheet() {
    std::string records;
    for (unsigned r = 0; r < 300; ++r) records += number(r, 0, r);
    return records;
}
Array counting(std::size_t n) {
    Array a(n);
    for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<double>(i);
    return a;
}

const TableCase TABLES[] = {
    // A numeric formula result is a number: 10, =20 (result 20), 30 give three rows.
    {"formula number", one_sheet_file(number(0, 0, 10) + formula(1, 0, 20) + number(2, 0, 30)), {{10, 20, 30}}},
    // Text results are read as text cells are; boolean, error and empty results are missing.
    {"formula results",
     one_sheet_file(number(0, 0, 1) + formula_tagged(0, 1, 0) + string_result("abc") +  //
                    number(1, 0, 2) + formula_tagged(1, 1, 1, 1) +                       //
                    number(2, 0, 3) + formula_tagged(2, 1, 2, 7) +                       //
                    number(3, 0, 4) + formula_tagged(3, 1, 3) +                          //
                    number(4, 0, 5) + formula_tagged(4, 1, 0) + string_result("7,5") +   //
                    number(5, 0, 6) + formula(5, 1, -2)),
     {{5, 6}, {7.5, -2}}},
    {"RK numbers",
     one_sheet_file(rk(0, 0, rk_int(20)) + rk(0, 1, rk_int(-3)) + rk(1, 0, rk_int(12345, true)) +
                    rk(1, 1, rk_int(-7, true)) + rk(2, 0, rk_double_top(0x3FF80000)) +
                    rk(2, 1, rk_double_top(0x40590000, true))),
     {{20, 123.45, 1.5}, {-3, -0.07, 1.0}}},
    {"MULRK row",
     one_sheet_file(mulrk(0, 1, {rk_int(1), rk_int(250, true), rk_double_top(0xC0040000)}) + mulrk(1, 1, {rk_int(4), rk_int(5), rk_int(6)})),
     {{1, 4}, {2.5, 5}, {-2.5, 6}}},
    // A title row, a boolean cell and an empty-looking blank cell: only whole number rows stay,
    // and a blank cell does not widen the range.
    {"text boolean blank",
     one_sheet_file(label(0, 0, "x") + label(0, 1, "y") + number(1, 0, 1) + label(1, 1, "12,5") +
                    number(2, 0, 2) + boolerr(2, 1, 1, false) + number(3, 0, 3) + boolerr(3, 1, 7, true) +
                    number(4, 0, 4) + number(4, 1, 8) + record(BLANK, Bytes{}.u16(4).u16(2).u16(15))),
     {{1, 4}, {12.5, 8}}},
    {"shared strings over CONTINUE",
     one_sheet_file(labelsst(0, 0, 0) + labelsst(0, 1, 1) + labelsst(1, 0, 2) + number(1, 1, 1) +
                    labelsst(2, 0, 3) + number(2, 1, 2), shared_strings()),
     {{12.5, -3}, {7, 2}}},
    // The cells of a chart embedded in the sheet are not the sheet's.
    {"embedded chart",
     one_sheet_file(number(0, 0, 1) + bof(0x0020) + number(0, 5, 9) + number(7, 0, 9) + eof() + number(1, 0, 2)),
     {{1, 2}}},
    {"BIFF5 workbook", biff5_file(), {{0.5, 1, 2.5, 8}, {3, 4.25, 1.25, -1}}},
    // The first worksheet: a chart sheet before it is passed over, a later worksheet is not read.
    {"first worksheet", compound_file(workbook({{number(0, 0, 1), 2}, {number(0, 0, 2)}, {number(0, 0, 3)}})), {{2}}},
    {"regular sectors", one_sheet_file(large_sheet()), {counting(300)}},
};

INSTANTIATE_TEST_SUITE_P(Cases, XlsTables, ::testing::ValuesIn(TABLES),
                         [](const auto& info) { return kovra::testing_names::readable(info.param.name, info.index); });

// Sheet offsets left wrong by a writer: the sheet is found by its place among the substreams.
TEST(XlsReader, SheetFoundByOrderWhenOffsetIsWrong) {
    std::string stream = workbook({{number(0, 0, 1), 2}, {number(0, 0, 2)}});
    for (std::size_t pos = 0; pos + 4 <= stream.size();) {  // every BOUNDSHEET offset becomes 0
        const auto type = static_cast<unsigned char>(stream[pos]) | static_cast<unsigned char>(stream[pos + 1]) << 8;
        const std::size_t length = static_cast<unsigned char>(stream[pos + 2]) | static_cast<unsigned char>(stream[pos + 3]) << 8;
        if (type == BOUNDSHEET) stream.replace(pos + 4, 4, std::string(4, '\0'));
        if (type == END) break;
        pos += 4 + length;
    }
    EXPECT_EQ(read_workbook(compound_file(stream)).columns, (std::vector<Array>{{2}}));
}

// Stream names compare without regard to case, with or without their closing zero.
TEST(XlsReader, StreamNameForms) {
    Layout layout;
    const std::string file = compound_file(workbook({{number(0, 0, 1)}}), "WORKBOOK", &layout);
    EXPECT_EQ(read_workbook(file).columns, (std::vector<Array>{{1}}));
    std::string unterminated = file;
    unterminated[layout.directory_offset + 128 + 64] = 16;  // 8 characters, no closing zero
    EXPECT_EQ(read_workbook(unterminated).columns, (std::vector<Array>{{1}}));
}

// A workbook written by a spreadsheet program, with formula columns; the .xlsx copy of the same
// workbook gives the same table.
TEST(XlsReader, FormulaWorkbookMatchesItsXlsx) {
    const DataTable xls = read_data_file(test_data("sheets/formulas.xls"));
    const std::vector<Array> expected = {{10, 20, 60, 80.25, 123456789}, {1.5, 2, 7.5, 321, -123456789}};
    EXPECT_EQ(xls.columns, expected);
    EXPECT_EQ(xls.names, (std::vector<std::string>{"Canal 1", "Canal 2"}));
    EXPECT_EQ(read_data_file(test_data("sheets/formulas.xlsx")).columns, expected);
}

// 900 rows of text cells saved by a spreadsheet program, their shared strings over several
// CONTINUE records: row i holds "i,k" (k = i mod 7) or a text, and str(i) or a text.
TEST(XlsReader, SharedStringsOfASpreadsheetProgram) {
    std::vector<Array> expected(2);
    for (int i = 0; i < 900; ++i) {
        if (i % 3 == 0 || i % 5 == 0) continue;
        expected[0].push_back(sheet_text_number(std::to_string(i) + "," + std::to_string(i % 7)));
        expected[1].push_back(i);
    }
    EXPECT_EQ(read_data_file(test_data("sheets/textos.xls")).columns, expected);
    EXPECT_EQ(read_data_file(test_data("sheets/textos.xlsx")).columns, expected);
}

struct FailureCase {
    const char* name;
    std::string file;
    std::string message;  // after "Falha na Extração de Dados: "
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class XlsFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(XlsFailures, Refused) {
    EXPECT_EQ(read_workbook(GetParam().file).error, "Falha na Extração de Dados: " + GetParam().message);
}

std::string damaged(const std::string& cause) {
    return "a planilha .xls está danificada ou não é um arquivo .xls válido (" + cause + ").";
}

// The files the damaged cases start from read as they are.
TEST(XlsReader, UndamagedFilesRead) {
    EXPECT_EQ(read_workbook(compound_file(workbook({{large_sheet()}}))).columns, (std::vector<Array>{counting(300)}));
    EXPECT_EQ(read_workbook(compound_file(workbook({{number(0, 0, 1) + number(1, 0, 2)}}))).columns,
              (std::vector<Array>{{1, 2}}));
}

// One sheet file with the 32-bit word at `offset` replaced.
std::string patched(std::string file, std::size_t offset, std::uint32_t word) {
    return file.replace(offset, 4, Bytes{}.u32(word).s);
}

std::vector<FailureCase> failure_cases() {
    Layout big, small;
    const std::string regular = compound_file(workbook({{large_sheet()}}), "Workbook", &big);
    const std::string mini = compound_file(workbook({{number(0, 0, 1) + number(1, 0, 2)}}), "Workbook", &small);
    const std::size_t fat = big.fat_offset, stream_entry = big.directory_offset + 128;
    const std::string raman = slurp(test_data("raman_grafeno.xls"));
    std::string flipped = raman;
    flipped[0x674] = 0x36;  // a record length of a real Excel 97 file, 0x08 made 0x36
    const std::size_t mini_fat = 512 + 512 * (small.first_stream_sector - 1);
    const std::string sheet_records = number(0, 0, 1) + number(1, 0, 2);
    std::vector<FailureCase> cases = {
        {"truncated", regular.substr(0, regular.size() / 2), damaged("fluxo de dados inválido")},
        {"truncated real file", raman.substr(0, raman.size() / 3), damaged("tabela de setores inválida")},
        {"FAT cycle", patched(regular, fat + 4 * (big.first_stream_sector + 1), big.first_stream_sector),
         damaged("fluxo de dados inválido")},
        {"mini FAT cycle", patched(mini, mini_fat, 0), damaged("fluxo de dados inválido")},
        {"stream sector out of range", patched(regular, stream_entry + 116, 9999), damaged("fluxo de dados inválido")},
        {"FAT sector out of range", patched(regular, 0x4C, 0x00FFFFFF), damaged("tabela de setores inválida")},
        {"stream larger than the file", patched(regular, stream_entry + 120, 1u << 30), damaged("fluxo de dados inválido")},
        {"record past the end", one_sheet_file(number(0, 0, 1) + Bytes{}.u16(NUMBER).u16(200).raw("x").s),
         damaged("registro além do fim do fluxo")},
        {"byte flip in a real file", flipped, damaged("registro além do fim do fluxo")},
        {"short cell record", one_sheet_file(record(NUMBER, Bytes{}.u16(0).u16(0).u16(15).u32(0))),
         damaged("registro de célula inválido")},
        {"column beyond the format", one_sheet_file(number(0, 0, 1) + number(0, 256, 2)), damaged("registro de célula inválido")},
        {"MULRK past the last column", one_sheet_file(mulrk(0, 255, {rk_int(1), rk_int(2)})), damaged("registro de célula inválido")},
        {"MULRK last column wrong", one_sheet_file(record(MULRK, Bytes{}.u16(0).u16(0).u16(15).u32(rk_int(1)).u16(5))),
         damaged("registro de célula inválido")},
        {"label longer than its record", one_sheet_file(record(LABEL, Bytes{}.u16(0).u16(0).u16(15).u16(40).u8(0).raw("1"))),
         damaged("texto de célula inválido")},
        {"shared string index", one_sheet_file(labelsst(0, 0, 4), shared_strings()), damaged("índice de texto inválido")},
        {"shared string past its record",
         one_sheet_file(labelsst(0, 0, 0), record(SST, Bytes{}.u32(1).u32(1).u16(30).u8(0).raw("12"))),
         damaged("tabela de textos inválida")},
        {"no workbook stream", compound_file(workbook({{sheet_records}}), "Outro"), damaged("pasta de trabalho ausente")},
        {"globals without end", compound_file(bof(0x0005)), damaged("pasta de trabalho incompleta")},
        {"sheet data first", compound_file(bof(0x0010) + sheet_records + eof()), damaged("início da pasta de trabalho ausente")},
        {"not a compound file", "PK\x03\x04 não é uma planilha .xls", "a planilha .xls está danificada ou não é um arquivo .xls válido."},
        {"password", one_sheet_file(number(0, 0, 1), record(FILEPASS, Bytes{}.u16(0).u16(0x1234).u16(0x5678))),
         "a planilha está protegida por senha."},
        {"no sheets", compound_file(bof(0x0005) + eof()), "a planilha não tem nenhuma folha."},
        {"only a chart sheet", compound_file(workbook({{"", 2}})), "a planilha não tem nenhuma folha."},
        {"no numbers", one_sheet_file(label(0, 0, "x") + boolerr(0, 1, 0, false)), "Nenhum dado numérico encontrado."},
        {"BIFF4 workbook", compound_file(record(0x0409, Bytes{}.u16(0).u16(0x0100).u16(0))),
         "planilhas .xls anteriores ao Excel 5 não são suportadas."},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, XlsFailures, ::testing::ValuesIn(failure_cases()),
                         [](const auto& info) { return kovra::testing_names::readable(info.param.name, info.index); });

TEST(XlsReader, CellAndTextCapsHold) {
    const std::string bytes = one_sheet_file(mulrk(0, 0, {rk_int(1), rk_int(2), rk_int(3)}) + number(1, 0, 4));
    EXPECT_EQ(read_xls_bytes(bytes, 4).size(), 4u);
    try {
        read_xls_bytes(bytes, 3);
        ADD_FAILURE() << "read succeeded";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "a planilha tem células demais para ser lida.");
    }
    EXPECT_THROW(read_xls_bytes(one_sheet_file(number(0, 0, 1), shared_strings()), 3), Error);
}

}  // namespace
