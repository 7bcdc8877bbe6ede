// The main of every benchmark program: the benchmarks run inside a Qt application object, so that
// QObjects, queued signals and timers work as they do in the application. Programs that draw
// widgets are built with QUORIX_BENCH_WIDGETS and get a QApplication on the offscreen platform.

#ifdef QUORIX_BENCH_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include "BenchChild.h"
#include "BenchTeardown.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
#ifdef QUORIX_BENCH_WIDGETS
    // Without a display (a build machine, a terminal session) the windows draw offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    if (argc > 1 && qstrcmp(argv[1], "--bench-child") == 0 && benchChild()) {
        QStringList arguments;
        for (int i = 2; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return benchChild()(arguments);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& step : benchTeardown())
        step();
    benchmark::Shutdown();
    return 0;
}
