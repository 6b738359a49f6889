#pragma once
// The main() of a benchmark program that draws: a GUI application on the offscreen platform
// (unless one is named), for fonts and images, around Google Benchmark's own runner.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#define KOVRA_GUI_BENCHMARK_MAIN()                                                                  \
    int main(int argc, char** argv) {                                                               \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
        QGuiApplication app(argc, argv);                                                            \
        benchmark::Initialize(&argc, argv);                                                         \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;                           \
        benchmark::RunSpecifiedBenchmarks();                                                        \
        benchmark::Shutdown();                                                                      \
        return 0;                                                                                   \
    }
