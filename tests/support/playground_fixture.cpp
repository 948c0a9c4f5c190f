#include "support/playground_fixture.h"

#include "platform/application.h"
#include "support/gui_test.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

TPlayground& ShownPlayground() {
    if (!Playground) {
        RequireDerivedFormResource = true;
        Application->CreateForm(Playground);
        Playground->Show();
        EXPECT_TRUE(RunUntil([] { return gtk_widget_is_drawable(Playground->Waveform->Widget()); }));
        RunFor(100);
    }
    return *Playground;
}

void WaitForDisplayTick() {
    TPlayground& window = ShownPlayground();
    // The display clock writes under "Slow"; watch for its write of an empty marker.
    window.OnFormPaintEdit->SetText("-");
    EXPECT_TRUE(RunUntil([&] { return window.OnFormPaintEdit->Text() != "-"; }));
}
