// Data files, smoothing, baselines and thermal-lens averaging at the sizes users meet.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/analysis/baseline.h"
#include "core/analysis/experimental_engine.h"
#include "core/error.h"
#include "core/numerics/text_format.h"

using namespace kovra;

namespace {

// A two-column text file of n lines, written once per process: tab-separated with decimal
// points, or semicolon-separated with decimal commas.
std::string text_file(std::size_t n, bool decimal_commas = false) {
    // The process id, the line count and the decimal style are all part of the name, so parallel
    // runs and the two styles never share a file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("kovra_bench_" + std::to_string(::getpid()) + "_" + std::to_string(n) +
                       (decimal_commas ? "_virgula" : "") + ".txt");
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path);
        out << "# tempo\tsinal\n";
        // The fixed seed gives the same noise in each run, so timings compare like with like.
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 0.01);
        std::string line;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) * 1e-5;
            line = fmt_e(t, 6) + (decimal_commas ? ';' : '\t') + fmt_f(1.5 + std::sin(t * 200.0) + noise(rng), 6) + '\n';
            // The swap covers the whole finished line, so the points of both numbers become
            // commas; the separator is already a semicolon by then and stays distinct from them.
            if (decimal_commas) std::replace(line.begin(), line.end(), '.', ',');
            out << line;
        }
    }
    return path.string();
}

// The signal is a line rising from 200 to 500 with one Gaussian peak of height 800 at 40 % of the
// length. The peak's width scales with n: for 100,000 points it is centred at x = 40,000 and falls
// to 1/e of its height 1,000 points away. x is the sample index, handed out only when x_out is not
// null.
Array noisy_spectrum(std::size_t n, Array* x_out = nullptr) {
    Array x(n), y(n);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 5.0);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(i);
        const double t = static_cast<double>(i) / static_cast<double>(n);
        y[i] = 200.0 + 300.0 * t + 800.0 * std::exp(-std::pow((t - 0.4) / 0.01, 2)) + noise(rng);
    }
    if (x_out) *x_out = x;
    return y;
}

// ---- reading memory ----------------------------------------------------------------------
// The peak resident memory of one read is measured in a fresh process: this program runs
// itself with --peak-read PATH, which reads the file once and prints its resident set before
// the read, its high-water mark after it and the size of the table it got. A fresh process
// reuses no memory freed by the benchmark, so the high-water mark is the read's own.

struct PeakRead {
    // Sizes are in units of 2^20 bytes. peak_mb first receives the raw high-water mark and ends as
    // the growth above base_mb; all zeros mean that the measurement failed.
    double base_mb = 0, peak_mb = 0, table_mb = 0;
    bool refused = false;
};

// The key includes its colon and must start the line. strtod skips the blanks after it and stops
// at the unit, and the kernel gives kB, so 2048 becomes 2.0. A key that is not found gives 0.
double status_mb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
    return 0.0;
}

int peak_read_child(const char* path) {
    ExperimentalEngine engine;
    // Taken after the engine is built and before the load, so that start-up and the engine itself
    // are not charged to the read.
    const double base = status_mb("VmRSS:");
    double table = 0.0;
    int refused = 0;
    try {
        engine.load_file(path);
        // Counts 8 bytes per cell: 1,000,000 rows of 2 columns give about 15.3. It stays 0 when
        // the load throws.
        table = static_cast<double>(engine.df->row_count() * engine.df->column_count() * sizeof(double)) / (1 << 20);
    } catch (const Error&) {
        // A refusal still reaches the printf, so the parent also learns how much memory was used
        // before the file was turned down.
        refused = 1;
    }
    // The order of these four fields must match the sscanf in measure_peak. The high-water mark
    // never falls, so buffers already freed by the load still count.
    std::printf("%.3f %.3f %.3f %d\n", base, status_mb("VmHWM:"), table, refused);
    return 0;
}

PeakRead measure_peak(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        // /proc/self/exe finds this same program whatever the working directory, and the arguments
        // are the three that main checks for. If execv fails, _exit leaves at once without
        // flushing the output buffers copied from the parent.
        const char* args[] = {"/proc/self/exe", "--peak-read", path.c_str(), nullptr};
        ::execv(args[0], const_cast<char* const*>(args));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[256];
    // Reads until end of file, which comes only because the parent has closed its own write end.
    // Draining the pipe before waitpid also means the child cannot block on a full pipe while the
    // parent waits for it.
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    PeakRead r;
    int refused = 0;
    // A child that could not start or died early prints fewer than four fields, and the caller
    // then gets the all-zero result.
    if (std::sscanf(out.c_str(), "%lf %lf %lf %d", &r.base_mb, &r.peak_mb, &r.table_mb, &refused) != 4)
        return {};
    r.peak_mb -= r.base_mb;
    r.refused = refused != 0;
    return r;
}

// Times the read in this process and reports the fresh process's memory: peak_MB above the
// process's own start, the table's and the file's sizes, and limit_MB = table + file + 64 MB.
void load_and_measure(benchmark::State& state, const std::string& path) {
    ExperimentalEngine engine;
    // A refused file is still timed, up to the point where the load throws.
    for (auto _ : state) {
        try {
            engine.load_file(path);
            benchmark::DoNotOptimize(engine.df->row_count());
        } catch (const Error&) {
        }
    }
    // Runs once after the timed loop, so the extra process and its read do not enter the timings.
    const PeakRead peak = measure_peak(path);
    const double file_mb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    state.counters["peak_MB"] = peak.peak_mb;
    state.counters["table_MB"] = peak.table_mb;
    state.counters["file_MB"] = file_mb;
    // Only reported next to peak_MB; nothing fails when the peak is higher. A 15 MB table from a
    // 21 MB file gives 100, while a refused file has no table and gives its own size plus 64.
    state.counters["limit_MB"] = peak.table_mb + file_mb + 64.0;
    state.counters["refused"] = peak.refused ? 1 : 0;
}

void BM_LoadTextFile(benchmark::State& state) {
    const std::string path = text_file(static_cast<std::size_t>(state.range(0)));
    load_and_measure(state, path);
    std::filesystem::remove(path);
}
// A fixed iteration count spares the trial runs that would otherwise find one, each of which would
// write the large file again.
BENCHMARK(BM_LoadTextFile)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadTextFileDecimalCommas(benchmark::State& state) {
    const std::string path = text_file(static_cast<std::size_t>(state.range(0)), true);
    load_and_measure(state, path);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadTextFileDecimalCommas)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);

// One line of `bytes` bytes of numbers: a table of millions of columns unless refused.
void BM_LoadOneLineTextFile(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / ("kovra_bench_" + std::to_string(::getpid()) + "_linha.txt");
    {
        // The enclosing block closes the stream, so the whole line is on disk before the load
        // starts.
        std::ofstream out(path);
        // 16 bytes hold four numbers, so 100 << 20 bytes make 26,214,400 columns.
        const std::string chunk = "1.25 -3 4e2 0.5 ";
        for (std::int64_t n = 0; n < state.range(0); n += static_cast<std::int64_t>(chunk.size())) out << chunk;
        out << '\n';
    }
    load_and_measure(state, path.string());
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadOneLineTextFile)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

// A workbook of rows × cols numeric cells, written with libzip; `compact` leaves out the cell
// references and repeats one value, so that millions of cells compress into a small file.
void add_part(zip_t* archive, const char* name, std::string* text) {
    // The final 0 leaves the buffer with the caller, and libzip reads it only in zip_close. The
    // string must therefore stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, text->data(), text->size(), 0);
    zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
}

// Letters count from 1 with no zero digit, hence the c - 1 at each step: 0 gives A, 25 gives Z, 26
// gives AA and 27 gives AB.
std::string column_letters(std::size_t c) {
    std::string s;
    for (++c; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

std::string xlsx_file(std::size_t rows, std::size_t cols, bool compact) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("kovra_bench_" + std::to_string(::getpid()) + "_" + std::to_string(rows) + "x" +
                       std::to_string(cols) + ".xlsx");
    std::string types =
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
    std::string workbook =
        "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"F1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // rId1 joins the sheet entry of the workbook to its part. The target is relative to the xl
    // folder, so it must agree with the name given to add_part below.
    std::string rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    std::string sheet =
        "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData>";
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    for (std::size_t r = 0; r < rows; ++r) {
        sheet += compact ? "<row>" : "<row r=\"" + std::to_string(r + 1) + "\">";
        for (std::size_t c = 0; c < cols; ++c) {
            if (compact) {
                sheet += "<c><v>1</v></c>";
            } else {
                sheet += "<c r=\"" + column_letters(c) + std::to_string(r + 1) + "\"><v>" + fmt_g(value(rng), 15) + "</v></c>";
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    int error = 0;
    // ZIP_TRUNCATE discards the content of an existing file of that name, so no old parts remain.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    add_part(archive, "[Content_Types].xml", &types);
    add_part(archive, "xl/workbook.xml", &workbook);
    add_part(archive, "xl/_rels/workbook.xml.rels", &rels);
    add_part(archive, "xl/worksheets/sheet1.xml", &sheet);
    // Compression and writing happen here, while the four strings are still in scope.
    zip_close(archive);
    return path.string();
}

// The arguments are rows, columns and the compact flag.
void BM_LoadXlsx(benchmark::State& state) {
    const std::string path = xlsx_file(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
                                       state.range(2) != 0);
    load_and_measure(state, path);
    std::filesystem::remove(path);
}
// A 1e6 × 2 workbook of varied numbers, and 16 million equal cells in about a megabyte.
BENCHMARK(BM_LoadXlsx)->Args({1'000'000, 2, 0})->Args({1'000'000, 16, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SavitzkyGolay(benchmark::State& state) {
    const Array y = noisy_spectrum(static_cast<std::size_t>(state.range(0)));
    ExperimentalEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.smooth_data(y, 11));
}
BENCHMARK(BM_SavitzkyGolay)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_Als(benchmark::State& state) {
    Array x;
    const Array y = noisy_spectrum(static_cast<std::size_t>(state.range(0)), &x);
    ExperimentalEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine._als_baseline(x, y, 1e5));
}
BENCHMARK(BM_Als)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_LocalMinimumSpline(benchmark::State& state) {
    Array x;
    const Array y = noisy_spectrum(static_cast<std::size_t>(state.range(0)), &x);
    ExperimentalEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.correct_baseline(x, y, "Mínimo Local"));
}
BENCHMARK(BM_LocalMinimumSpline)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_AverageCycles(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    Array x(n), y(n);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 0.005);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(i) * 5e-5;
        // A cycle lasts 0.05, or 1,000 samples at this step, so 200,000 points hold 200 cycles.
        // The first half decays from 1.8 towards 1.4 and the second climbs back; each covers all
        // but e^-10 of the way, so the halves join almost without a jump.
        const double phase = std::fmod(x[i], 0.05) / 0.05;
        y[i] = (phase < 0.5 ? 1.8 - 0.4 * (1 - std::exp(-phase * 20)) : 1.4 + 0.4 * (1 - std::exp(-(phase - 0.5) * 20))) +
               noise(rng);
    }
    ExperimentalEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.average_tl_intra(x, y));
}
BENCHMARK(BM_AverageCycles)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the benchmark library sees the arguments: it would reject the flag, and the
    // child's output may hold nothing but its four numbers.
    if (argc == 3 && std::string_view(argv[1]) == "--peak-read") return peak_read_child(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
