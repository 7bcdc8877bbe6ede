// The main of every benchmark program: the benchmarks run inside a Qt application object, so that
// QObjects, queued signals and timers work as they do in the application. Programs that draw
// widgets are built with QUORIX_BENCH_WIDGETS and get a QApplication on the offscreen platform.

#ifdef QUORIX_BENCH_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
#ifdef QUORIX_BENCH_WIDGETS
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
