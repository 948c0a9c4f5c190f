/*
 * Runs the program in two guarded stages: platform start-up, whose failure is printed and returns
 * 1, then building the window and running the event loop, whose escaping error is handed to the
 * application and gives kStartupFailureStatus; the platform is finalised after either outcome of
 * the second stage.
 */
#include "app/tamrix_main.h"

#include "platform/application.h"
#include "ui/playground.h"

#include <cstdio>
#include <exception>

void BuildWindow() {
    Application->Initialize();
    RequireDerivedFormResource = true;
    Application->Title = "Tamrix Display";
    Application->CreateForm(Playground);
}

int TamrixMain(int argc, char** argv) {
    try {
        InitializePlatform(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tamrix-display: %s\n", e.what());
        return 1;
    }
    int status = 0;
    try {
        BuildWindow();
        Application->Run();
    } catch (...) {
        Application->HandleException(nullptr, std::current_exception());
        status = kStartupFailureStatus;
    }
    FinalizePlatform();
    Playground = nullptr;
    return status;
}
