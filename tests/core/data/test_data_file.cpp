#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/data/data_file.h"
#include "core/error.h"
#include "core/analysis/experimental_engine.h"
#include "core/data/sheet_table.h"
#include "core/data/xlsx_reader.h"
#include "core/data/sheet_files.h"
#include "core/reference_data.h"

using namespace kovra;
using kovra::testing::slurp;
using kovra::testing::TempFile;
using kovra::testing::test_data;

namespace {

// Columns of a text read, or the error text.
std::vector<Array> columns_of(const std::string& text) { return read_text_table(text).columns; }

// The error text that read() throws, or "" when it does not.
template <typename Read>
std::string error_of(const Read& read) {
    try {
        read();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

std::string read_error(const std::string& text) { return error_of([&] { read_text_table(text); }); }

// The error text of reading `path`, or "" when it reads.
std::string load_error(const std::string& path) { return error_of([&] { read_data_file(path); }); }

// load_error(path) as an unprivileged user (root reads every file whatever its permissions).
std::string load_error_unprivileged(const std::string& path) {
    if (::geteuid() != 0) return load_error(path);
    int fds[2];
    if (::pipe(fds) != 0) return "pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string out = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? load_error(path) : "setuid";
        if (::write(fds[1], out.data(), out.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return out;
}

}  // namespace

TEST(DataText, TokenRules) {
    struct Case {
        const char* text;
        std::vector<Array> columns;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"1 2\n3 4\n", {{1, 3}, {2, 4}}},
        {"1,5;2,7\n", {{1.5}, {2.7}}},                        // decimal commas before splitting
        {"1,5\t2,7\n", {{1.5}, {2.7}}},
        {"12abc V2\n-.5 1.2.3\n5e +7\n", {{12, -0.5, 5}, {2, 1.2, 7}}},  // first match in each token
        {"NaN 1 2\ninf 3 4\n", {{1, 3}, {2, 4}}},            // words give nothing
        {"1e999 -1e999\n1e-999 +2\n", {{inf, 0.0}, {-inf, 2}}},  // overflow, underflow, leading +
        {"  # 1 2\n#3 4\n5 6 # 7\n8 9 10\n", {{5, 8}, {6, 9}, {7, 10}}},  // '#' only at the start
        {"\r\n1 2\r\n\r\n3 4\r\n", {{1, 3}, {2, 4}}},
        {"1. 2.\n", {{1}, {2}}},
        {"a-5 --6\n", {{-5}, {-6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto cols = columns_of(c.text);
        ASSERT_EQ(cols.size(), c.columns.size());
        for (std::size_t i = 0; i < cols.size(); ++i) EXPECT_EQ(cols[i], c.columns[i]);
    }
    EXPECT_TRUE(std::signbit(columns_of("-1e-999 1\n")[0][0]));
}

TEST(DataText, NumbersAreCorrectlyRounded) {
    // Long mantissas, many leading zeros, exponents beyond the exact powers of ten, and numbers
    // that end the text without a line break: every value is the nearest double.
    struct Case {
        const char* text;
        std::vector<Array> columns;
    };
    const Case cases[] = {
        {"12345678901234567890 1\n", {{12345678901234567890.0}, {1}}},
        {"0.1234567890123456789 2\n", {{0.1234567890123456789}, {2}}},
        {"123456789.12345678\t3\n", {{123456789.12345678}, {3}}},
        {"9007199254740993 4\n", {{9007199254740993.0}, {4}}},  // halfway: to even
        {"00000000000000000000001.5 5\n", {{1.5}, {5}}},
        {"1.25e-30 6e+25\n", {{1.25e-30}, {6e25}}},
        {"-0.000000000000000000000000001 7", {{-1e-27}, {7}}},
        {"3.5 8", {{3.5}, {8}}},
        {"12345678,75;2\n", {{12345678.75}, {2}}},  // decimal comma after eight digits
        {"1,5,3 2\n", {{1.5}, {2}}},                 // the second comma joins as a point too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto cols = columns_of(c.text);
        ASSERT_EQ(cols.size(), c.columns.size());
        for (std::size_t i = 0; i < cols.size(); ++i) EXPECT_EQ(cols[i], c.columns[i]);
    }
}

TEST(DataText, LargeUniformFileReadsEveryRow) {
    // Enough rows for the block-wise paths; the header's digits give one more row of 2.
    std::string text = "# t y\nTempo V1 V2\n";
    for (int i = 0; i < 5000; ++i) text += std::to_string(i) + ".25\t-" + std::to_string(i % 97) + "e-3\n";
    const auto table = read_text_table(text);
    ASSERT_EQ(table.column_count(), 2u);
    ASSERT_EQ(table.row_count(), 5001u);
    EXPECT_EQ(table.columns[0][0], 1.0);
    EXPECT_EQ(table.columns[1][0], 2.0);
    EXPECT_EQ(table.columns[0][4000], 3999.25);
    EXPECT_EQ(table.columns[1][4000], -22e-3);  // 3999 mod 97 = 22
}

TEST(DataText, MostCommonRowLength) {
    std::string text = "Tempo V1 V2\n";  // the header's digits form a row of 2
    for (int i = 0; i < 3; ++i) text += "1 2 3\n";
    for (int i = 0; i < 3; ++i) text += "4 5\n";
    const auto table = read_text_table(text);
    ASSERT_EQ(table.column_count(), 2u);  // 4 rows of 2 (header included) against 3 of 3
    EXPECT_EQ(table.columns[0], (Array{1, 4, 4, 4}));
    EXPECT_EQ(table.names, (std::vector<std::string>{"Canal 1", "Canal 2"}));

    // A tie goes to the length whose first row comes first.
    std::string tie;
    for (int i = 0; i < 10; ++i) tie += "1 2 3\n";
    for (int i = 0; i < 10; ++i) tie += "4 5\n";
    EXPECT_EQ(read_text_table(tie).column_count(), 3u);
}

TEST(DataText, CommaSeparatedFilesReadAsColumns) {
    // Decimal points with commas between, and whole numbers: every comma separates.
    auto cols = columns_of("x,y\n0.1,0.5\n0.2,0.7\n");
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0], (Array{0.1, 0.2}));
    EXPECT_EQ(cols[1], (Array{0.5, 0.7}));
    cols = columns_of("1,2,3\n4,5,6\n");
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[2], (Array{3, 6}));
    // The same data with a blank after each comma reads alike.
    EXPECT_EQ(columns_of("0.1, 0.5\n0.2, 0.7\n")[1], (Array{0.5, 0.7}));
    // Decimal commas keep the program's reading (a tie keeps it as well).
    cols = columns_of("1,5;2,7\n3,25;4,5\n");
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0], (Array{1.5, 3.25}));
}

TEST(DataText, UnicodeBlanksBeforeCommentMark) {
    // Every white-space character (in UTF-8) is trimmed before the '#' test.
    const char* blanks[] = {"\t", "\v", "\f", "\x1c", "\x1f", "\u00a0", "\u0085", "\u1680", "\u2000",
                            "\u2007", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
                            "\u00a0\u3000 \u2009"};
    for (const char* blank : blanks) {
        SCOPED_TRACE(::testing::PrintToString(blank));
        const auto cols = columns_of(std::string(blank) + "# 1 2\n5 6\n");
        ASSERT_EQ(cols.size(), 2u);
        EXPECT_EQ(cols[0], (Array{5}));
    }
    // Characters that are not white space leave the line as data: zero-width space, and a
    // byte-order mark anywhere but at the start of the file.
    EXPECT_EQ(columns_of("\u200b# 1 2\n5 6\n")[0], (Array{1, 5}));
    EXPECT_EQ(columns_of("5 6\n\ufeff# 1 2\n")[0], (Array{5, 1}));
    EXPECT_EQ(columns_of("\ufeff# 1 2\n5 6\n")[0], (Array{5}));
}

TEST(DataText, WideAndHugeTablesAreRefused) {
    auto line = [](int numbers) {
        std::string s;
        for (int i = 0; i < numbers; ++i) s += std::to_string(i % 10) + ' ';
        return s + '\n';
    };
    const auto wide = read_text_table(line(10000) + line(10000) + line(3));
    EXPECT_EQ(wide.column_count(), 10000u);
    EXPECT_EQ(wide.row_count(), 2u);
    EXPECT_EQ(wide.names.back(), "Canal 10000");
    EXPECT_EQ(read_error(line(10001) + line(10001) + line(3)),
              "o arquivo tem 10001 números por linha; o limite é 10000 colunas.");
    // The size check itself, at the 1 GiB edge (2^27 doubles).
    EXPECT_NO_THROW(require_table_fits(1u << 26, 2));
    EXPECT_NO_THROW(require_table_fits(0, 0));
    try {
        require_table_fits((1u << 26) + 1, 2);
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "a tabela de dados teria 67108865 linhas × 2 colunas (1.0 GiB); o limite é 1 GiB.");
    }
    EXPECT_THROW(require_table_fits(1ull << 40, 1ull << 40), Error);  // no overflow
}

TEST(DataText, FilesWhoseStartMisleadsReadWhole) {
    // Rows of 3 fill the first 64 KiB, rows of 2 win later; a long comment fills the first
    // 64 KiB with few rows after it; a first line longer than 64 KiB.
    std::string threes_then_twos;
    for (int i = 0; i < 12000; ++i) threes_then_twos += "1 2 3\n";
    for (int i = 0; i < 13000; ++i) threes_then_twos += std::to_string(i) + " 5\n";
    std::string comment_then_rows = "# " + std::string(65000, 'x') + "\n";
    for (int i = 0; i < 20000; ++i) comment_then_rows += std::to_string(i) + ";" + std::to_string(i) + ",5\n";
    std::string long_first_line = std::string(70000, 'x') + "\n";
    for (int i = 0; i < 9000; ++i) long_first_line += std::to_string(i) + " 5\n";
    const std::pair<const std::string*, std::size_t> cases[] = {
        {&threes_then_twos, 13000}, {&comment_then_rows, 20000}, {&long_first_line, 9000}};
    for (const auto& [text, rows] : cases) {
        SCOPED_TRACE(rows);
        const auto table = read_text_table(*text);
        ASSERT_EQ(table.column_count(), 2u);
        ASSERT_EQ(table.row_count(), rows);
        for (std::size_t i = 0; i < rows; i += 997) EXPECT_EQ(table.columns[0][i], static_cast<double>(i));
        EXPECT_EQ(table.columns[1].back(), text == &comment_then_rows ? static_cast<double>(rows - 1) + 0.5 : 5.0);
    }
}

TEST(DataText, Failures) {
    EXPECT_EQ(read_error(""), "Arquivo sem dados (X,Y) extraíveis.");
    EXPECT_EQ(read_error("# only\n1\n2\nabc def\n"), "Arquivo sem dados (X,Y) extraíveis.");
    const std::string binary = "o arquivo é binário (contém bytes nulos), não um texto com colunas.";
    const std::string sheet = "o arquivo é uma planilha ou um arquivo compactado, não um texto "
                              "(use a extensão .xlsx ou .xls).";
    EXPECT_EQ(read_error(std::string("1 2\n\0\0\x03 4\n", 10)), binary);
    EXPECT_EQ(read_error(std::string("1 2\n3 4\n\0", 9)), binary);  // a null byte at the very end
    EXPECT_EQ(read_error("PK\x03\x04 1 2 3 4"), sheet);
    EXPECT_EQ(read_error("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 1 2"), sheet);
}

TEST(DataText, EncodingsAreDecoded) {
    // UTF-16 with its byte-order mark, both byte orders.
    const std::string ascii = "1 2\n3 4\n";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (char c : ascii) {
        le += c;
        le += '\0';
        be += '\0';
        be += c;
    }
    for (const auto& bytes : {le, be}) {
        const auto cols = columns_of(bytes);
        ASSERT_EQ(cols.size(), 2u);
        EXPECT_EQ(cols[1], (Array{2, 4}));
    }
    // Bytes that do not decode are skipped (so they join their neighbours).
    EXPECT_EQ(columns_of("1\xFF" "5 2\n")[0], (Array{15}));
    EXPECT_EQ(columns_of("\xEF\xBB\xBF" "1 2\n")[0], (Array{1}));  // UTF-8 byte-order mark
    // The same through a file, whose buffer the reader reuses or frees.
    for (const auto& bytes : {le, std::string("# Tempo (\xB5s)\n1\xFF" "5 2\n3 4\n")}) {
        TempFile f("codificado.txt", bytes);
        const auto cols = read_data_file(f.path()).columns;
        ASSERT_EQ(cols.size(), 2u);
        EXPECT_EQ(cols[1], (Array{2, 4}));
    }
}

TEST(DataFile, LoadFileReplacesTableOnlyOnSuccess) {
    ExperimentalEngine engine;
    EXPECT_FALSE(engine.df);
    EXPECT_EQ(engine.load_file(test_data("lente_termica.txt")), (std::vector<std::string>{"Canal 1", "Canal 2"}));
    const auto rows = engine.df->row_count();
    EXPECT_GT(rows, 100u);
    try {
        engine.load_file(test_data("nao_existe.txt"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Falha na Extração de Dados: ", 0), 0u);
    }
    TempFile empty("vazio.txt", "# nada\n");
    try {
        engine.load_file(empty.path());
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Falha na Extração de Dados: Arquivo sem dados (X,Y) extraíveis.");
    }
    TempFile zip("planilha.txt", "PK\x03\x04zzzz");
    EXPECT_THROW(engine.load_file(zip.path()), Error);
    EXPECT_EQ(engine.df->row_count(), rows);
}

TEST(DataFile, PathsThatAreNotReadableFilesSayWhy) {
    const auto dir = std::filesystem::temp_directory_path() / ("kovra_data_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string prefix = "Falha na Extração de Dados: ";
    for (const char* name : {"pasta.txt", "pasta.xlsx", "pasta.xls", "pasta"}) {
        SCOPED_TRACE(name);
        const auto folder = dir / name;
        std::filesystem::create_directory(folder);
        EXPECT_EQ(load_error(folder.string()), prefix + "o caminho é uma pasta, não um arquivo: " + folder.string());
        // A file that is gone by the time it is read (moved or deleted after the dialog).
        const auto gone = dir / (std::string("sumiu_") + name);
        std::ofstream(gone) << "1 2\n";
        std::filesystem::remove(gone);
        EXPECT_EQ(load_error(gone.string()), prefix + "o arquivo não existe (foi movido ou apagado?): " + gone.string());
        // A file without read permission.
        const auto locked = dir / (std::string("trancado_") + name + ".dat");
        std::ofstream(locked) << "1 2\n";
        std::filesystem::permissions(locked, std::filesystem::perms::none);
        std::filesystem::permissions(dir, std::filesystem::perms::all);
        EXPECT_EQ(load_error_unprivileged(locked.string()), prefix + "sem permissão para ler o arquivo " + locked.string());
    }
    // A named pipe neither blocks the read nor reads as text.
    const auto fifo = dir / "fila.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(load_error(fifo.string()), prefix + "o caminho não é um arquivo comum: " + fifo.string());
    std::filesystem::remove_all(dir);
}

TEST(DataFile, GetDataXySortsPairs) {
    ExperimentalEngine engine;
    EXPECT_THROW(engine.get_data_xy("Canal 1", "Canal 2"), Error);
    TempFile f("pares.dat", "3 30\n1 10\n2 20\n");
    engine.load_file(f.path());
    const auto [x, y] = engine.get_data_xy("Canal 1", "Canal 2");
    EXPECT_EQ(x, (Array{1, 2, 3}));
    EXPECT_EQ(y, (Array{10, 20, 30}));
    EXPECT_EQ(engine.get_data_xy("Canal 2", "Canal 2").first, (Array{10, 20, 30}));
    try {
        engine.get_data_xy("Canal 1", "Canal 3");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Colunas inválidas ou arquivo não carregado.");
    }
}

TEST(DataFile, SharedFilesRead) {
    ExperimentalEngine engine;
    engine.load_file(test_data("gaussiana.csv"));  // comma-separated with decimal points
    ASSERT_EQ(engine.df->column_count(), 2u);
    EXPECT_EQ(engine.df->columns[0].front(), -5.0);
    EXPECT_EQ(engine.df->columns[1].front(), 0.05363);

    engine.load_file(test_data("raman_grafeno.csv"));  // decimal commas, ';'
    const DataTable csv = *engine.df;
    ASSERT_EQ(csv.column_count(), 2u);
    EXPECT_EQ(csv.row_count(), 600u);
    EXPECT_EQ(csv.columns[0][1], 1200.83);

    for (const char* sheet : {"raman_grafeno.xlsx", "raman_grafeno.xls"}) {
        SCOPED_TRACE(sheet);
        engine.load_file(test_data(sheet));
        ASSERT_EQ(engine.df->column_count(), 2u);
        ASSERT_EQ(engine.df->row_count(), csv.row_count());
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < csv.row_count(); ++i)
                EXPECT_NEAR(engine.df->columns[c][i], csv.columns[c][i], 0.006);  // the text holds rounded values
    }
}

TEST(DataSheet, XlsxCellKinds) {
    ExperimentalEngine engine;
    engine.load_file(test_data("sheets/basico.xlsx"));
    const auto& df = *engine.df;
    ASSERT_EQ(df.column_count(), 3u);
    EXPECT_EQ(df.columns[0], (Array{1, 2, 5, 6, 100}));
    EXPECT_EQ(df.columns[1], (Array{1.5, 7, 0.001, 45293.5, 200}));
    EXPECT_EQ(df.columns[2], (Array{2.5, 8, -7.25, 45000.5, 301}));
}

TEST(DataSheet, XlsxFailures) {
    struct Case { const char* file; const char* message; };
    const Case cases[] = {
        {"sheets/sem_numeros.xlsx", "Falha na Extração de Dados: Nenhum dado numérico encontrado."},
        {"sheets/truncado.xlsx", nullptr},
        {"sheets/criptografado.xlsx", nullptr},
        {"sheets/indice_invalido.xlsx", nullptr},
        {"raman_grafeno.xls", nullptr},  // read as .xlsx below
    };
    ExperimentalEngine engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = slurp(test_data(c.file));
        TempFile f("caso.xlsx", bytes);
        try {
            engine.load_file(f.path());
            ADD_FAILURE() << "read succeeded";
        } catch (const Error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("Falha na Extração de Dados: ", 0), 0u) << what;
            EXPECT_GT(what.size(), std::string("Falha na Extração de Dados: ").size());
            if (c.message) {
                EXPECT_EQ(what, c.message);
            }
        }
    }
    EXPECT_FALSE(engine.df);
}

TEST(DataSheet, StreamedTableMatchesSortedCells) {
    // Cells in row order, as a sheet streams them; the builder must give table_from_cells's table.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Cells = std::vector<SheetCell>;
    const std::pair<const char*, Cells> cases[] = {
        {"plain", {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, 4}}},
        {"range widens at the end", {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, 4}, {2, 0, 5}, {2, 1, 6}, {2, 2, 7}}},
        {"range widens to the left", {{0, 1, 1}, {0, 2, 2}, {1, 0, 3}, {1, 1, 4}, {1, 2, 5}, {2, 1, 6}, {2, 2, 7}}},
        {"narrow and gapped rows", {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {1, 1, 4}, {1, 2, 5}, {2, 0, 6}, {2, 2, 7},
                                    {3, 0, 8}, {3, 1, 9}, {3, 2, 10}}},
        {"titles and missing values", {{0, 0, nan}, {0, 1, nan}, {1, 0, 1}, {1, 1, nan}, {5, 3, 2}, {5, 4, 3},
                                       {6, 0, 4}, {6, 1, 5}, {6, 2, 6}, {6, 3, 7}, {6, 4, 8}}},
        {"no complete row", {{0, 0, 1}, {1, 1, 2}}},
    };
    auto outcome = [](auto&& read) -> std::pair<std::vector<Array>, std::string> {
        try {
            return {read().columns, ""};
        } catch (const Error& e) {
            return {{}, e.what()};
        }
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.first);
        const Cells& cells = test_case.second;
        const auto expected = outcome([&] { return table_from_cells(cells); });
        const auto streamed = outcome([&] {
            SheetTableBuilder builder(100, 1000);
            for (const auto& c : cells) EXPECT_TRUE(builder.add(c.row, c.col, c.value));
            return builder.finish();
        });
        EXPECT_EQ(streamed, expected);
    }
    SheetTableBuilder builder(10, 10);
    EXPECT_TRUE(builder.add(1, 1, 1.0));
    EXPECT_FALSE(builder.add(1, 1, 2.0));  // the same cell again
    EXPECT_FALSE(builder.add(0, 5, 2.0));  // an earlier row
}

TEST(DataSheet, XlsxOutOfOrderAndDoctype) {
    // Rows out of order, a row in two parts, a cell that names the next row: read as the cells say.
    ExperimentalEngine engine;
    engine.load_file(test_data("sheets/fora_de_ordem.xlsx"));
    ASSERT_EQ(engine.df->column_count(), 2u);
    EXPECT_EQ(engine.df->columns[0], (Array{1, 2, 3, 5}));
    EXPECT_EQ(engine.df->columns[1], (Array{10, 20, 30, 50}));
    try {
        engine.load_file(test_data("sheets/doctype.xlsx"));
        ADD_FAILURE() << "read succeeded";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Falha na Extração de Dados: a planilha .xlsx está danificada ou não é um arquivo .xlsx válido.");
    }
}

TEST(DataSheet, XlsxLimitsHold) {
    const std::string bytes = slurp(test_data("sheets/grande.xlsx"));
    EXPECT_EQ(read_xlsx_bytes(bytes).size(), 160000u);
    EXPECT_EQ(read_xlsx_table(bytes).row_count(), 80000u);
    EXPECT_THROW(read_xlsx_bytes(bytes, SheetLimits{1 << 20, MAX_SHEET_CELLS}), Error);
    EXPECT_THROW(read_xlsx_bytes(bytes, SheetLimits{MAX_SHEET_PART_BYTES, 1000}), Error);
}

TEST(DataSheet, XlsFailures) {
    ExperimentalEngine engine;
    const std::string whole = slurp(test_data("raman_grafeno.xls"));
    for (const std::string& bytes : {whole.substr(0, whole.size() / 3), std::string("not a workbook at all"),
                                     slurp(test_data("sheets/basico.xlsx"))}) {
        TempFile f("caso.xls", bytes);
        try {
            engine.load_file(f.path());
            ADD_FAILURE() << "read succeeded";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Falha na Extração de Dados: ", 0), 0u);
        }
    }
}

// Damaged compound files are refused with their cause. xls_nome_longo.xls is a bare compound
// file whose root entry declares a name of 6656 bytes (the field holds 64).
TEST(DataSheet, XlsDamagedCompoundFileRefused) {
    const std::string whole = slurp(test_data("raman_grafeno.xls"));
    ASSERT_EQ(whole.size(), 38400u);
    auto patched = [&](std::size_t offset, std::initializer_list<unsigned char> bytes) {
        std::string b = whole;
        for (const unsigned char v : bytes) b[offset++] = static_cast<char>(v);
        return b;
    };
    const std::size_t directory = 512 + 73 * 512, fat = 512 + 72 * 512;
    const std::pair<const char*, std::string> cases[] = {  // cause given, file
        {"entrada de diretório inválida", slurp(test_data("xls_nome_longo.xls"))},
        {"entrada de diretório inválida", patched(directory + 128 + 64, {0x00, 0x1A})},
        {"entrada de diretório inválida", patched(directory + 66, {0x75})},
        {"diretório inválido", patched(fat + 4 * 73, {73, 0, 0, 0})},
        {"diretório inválido", patched(0x30, {0x00, 0x10, 0, 0})},
        {"tamanho de setor inválido", patched(0x1E, {0x07})},
        // A cell record turned into a second DIMENSIONS record with a last row of 0xA44F0011.
        {"dimensões da folha inválidas",
         patched(512 + 0x5708, {0x00, 0x02, 0x0E, 0x00, 0, 0, 0, 0, 0x11, 0x00, 0x4F, 0xA4})},
        // A number format declaring 65528 two-byte characters in a 12-byte record.
        {"formato de número inválido", patched(512 + 0x1C3, {0xF8, 0xFF, 0x01})},
    };
    ExperimentalEngine engine;
    for (const auto& [cause, bytes] : cases) {
        SCOPED_TRACE(cause);
        TempFile f("caso.xls", bytes);
        try {
            engine.load_file(f.path());
            ADD_FAILURE() << "read succeeded";
        } catch (const Error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what, std::string("Falha na Extração de Dados: a planilha .xls está danificada ou não é um "
                                        "arquivo .xls válido (") + cause + ").");
        }
    }
    EXPECT_FALSE(engine.df);
    engine.load_file(test_data("raman_grafeno.xls"));  // the intact file still reads
    EXPECT_EQ(engine.df->column_count(), 2u);
}

TEST(DataSheet, CellTextAndDates) {
    EXPECT_EQ(sheet_text_number("1,5"), 1.5);
    EXPECT_EQ(sheet_text_number(" 2 "), 2.0);
    EXPECT_TRUE(std::isnan(sheet_text_number("1,234.5")));
    EXPECT_TRUE(std::isnan(sheet_text_number("")));
    EXPECT_TRUE(std::isnan(sheet_text_number("True")));
    EXPECT_EQ(iso_datetime_serial("1900-03-01", false), 61.0);
    EXPECT_EQ(iso_datetime_serial("2024-01-01", false), 45292.0);
    EXPECT_EQ(iso_datetime_serial("1904-01-02", true), 1.0);
    EXPECT_EQ(iso_datetime_serial("06:00:00", false), 0.25);
    EXPECT_TRUE(std::isnan(iso_datetime_serial("ontem", false)));
}
