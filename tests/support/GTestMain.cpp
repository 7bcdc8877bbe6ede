#include <QCoreApplication>
#include <gtest/gtest.h>

// Core suites run inside a QCoreApplication so that Qt's event loop, timers and queued signals
// are available to them.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
