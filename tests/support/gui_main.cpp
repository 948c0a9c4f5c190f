// Test programs that need an X server: the platform is set up once for all tests.
#include "platform/application.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    try {
        InitializePlatform(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    Application->Initialize();
    Application->Title = "Tamrix Display";
    const int status = RUN_ALL_TESTS();
    FinalizePlatform();
    return status;
}
