#include <gtest/gtest.h>

#include <QGuiApplication>

// Every test binary runs inside a Qt application so that timers, sockets and Qt Quick work.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
