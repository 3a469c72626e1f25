#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Windows are tried on the screen a new user has: 1280 x 900.
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        platform = "offscreen:configfile=" FONEL_TEST_SOURCE_DIR "/app/screen-1280x900.json";
    qputenv("QT_QPA_PLATFORM", platform);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
