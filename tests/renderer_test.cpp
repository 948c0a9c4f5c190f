#include "platform/application.h"
#include "platform/extctrls.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"
#include "support/gui_test.h"
#include "waveform/renderer.h"
#include "waveform/traces.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr TColor kBackground = RGBToColor(32, 32, 32);
constexpr TColor kInner = RGBToColor(16, 16, 16);
constexpr TColor kFrameLine = RGBToColor(60, 60, 60);

// A drawing target of any size, zero included (the toolkit never allocates less than 1).
class TSizedTarget : public TLabel {
public:
    TSizedTarget(TComponent* owner, int width, int height)
        : TLabel(owner), m_width(width), m_height(height) {}
    int32_t ClientWidth() const override { return m_width; }
    int32_t ClientHeight() const override { return m_height; }

private:
    int32_t m_width, m_height;
};

// A window with a silver panel holding a paint box, built in code.
class TRendererForm : public TForm {
public:
    explicit TRendererForm(TComponent* owner) : TForm(owner) {}
    std::string_view ClassName() const override { return "TRendererForm"; }
    TPanel* Panel = nullptr;
    TPaintBox* Box = nullptr;
};

class Renderer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        form = std::make_unique<TRendererForm>(Application);
        form->Load();
        form->SetBounds(0, 0, 600, 500);
        form->Panel = &form->CreateComponent<TPanel>();
        form->Panel->SetParent(form.get());
        form->Panel->SetBounds(0, 0, 600, 500);
        form->Panel->SetBevelOuter(TBevelCut::None);
        form->Box = &form->CreateComponent<TPaintBox>();
        form->Box->SetParent(form->Panel);
        form->Box->SetBounds(0, 0, 538, 437);
        form->Box->OnPaint = [](TObject*) { PresentFrame(*form->Box); };
        for (const auto& c : form->Components())
            c->Loaded();
        form->Show();
        ASSERT_TRUE(RunUntil([] { return form->Box->Width() == 538 && gtk_widget_is_drawable(form->Box->Widget()); }));
        Settle();
    }
    static void TearDownTestSuite() { form.reset(); }

    void SizeTo(int width, int height) {
        form->Box->SetBounds(0, 0, width, height);
        ASSERT_TRUE(RunUntil([&] { return form->Box->Width() == width && form->Box->Height() == height; }));
    }
    Pixels Bitmap() {
        return ReadPixels(FrameBitmap->Canvas().Drawable(),
                          Rect(0, 0, FrameBitmap->Width(), FrameBitmap->Height()));
    }
    Pixels Screen(int width, int height) {
        return ReadPixels(form->Panel->Widget()->window, Rect(0, 0, width, height));
    }
    void Present() {
        PresentFrame(*form->Box);
        Settle();
    }
    // Repaints the panel, paint box included, inside the call: no wait that a loaded
    // machine could outlast.
    void RepaintPanel() {
        gtk_widget_queue_draw(form->Panel->Widget());
        gdk_window_process_updates(form->Panel->Widget()->window, TRUE);
        Settle();
    }

    static std::unique_ptr<TRendererForm> form;
};
std::unique_ptr<TRendererForm> Renderer::form;

TEST_F(Renderer, LaysOutTheFrameAtReferenceSize) {
    SizeTo(538, 437);
    RenderFrame(*form->Box, 0);
    ASSERT_NE(FrameBitmap, nullptr);
    EXPECT_EQ(FrameBitmap->Width(), 539);
    EXPECT_EQ(FrameBitmap->Height(), 438);
    const Pixels p = Bitmap();
    EXPECT_EQ(Hex(p.At(0, 0)), Hex(kBackground));
    EXPECT_EQ(Hex(p.At(3, 3)), Hex(kBackground));
    EXPECT_EQ(Hex(p.At(538, 437)), Hex(kBackground)); // the extra column and row
    EXPECT_EQ(Hex(p.At(534, 200)), Hex(kBackground));
    for (int y : {4, 100, 432}) {
        EXPECT_EQ(Hex(p.At(4, y)), Hex(kFrameLine)) << y;
        EXPECT_EQ(Hex(p.At(533, y)), Hex(kFrameLine)) << y;
    }
    for (int x : {4, 300, 533}) {
        EXPECT_EQ(Hex(p.At(x, 4)), Hex(kFrameLine)) << x;
        EXPECT_EQ(Hex(p.At(x, 432)), Hex(kFrameLine)) << x;
    }
    EXPECT_EQ(Hex(p.At(5, 5)), Hex(kInner));
    EXPECT_EQ(Hex(p.At(532, 431)), Hex(kInner));
}

TEST_F(Renderer, DrawsBothTracesAtTheirVertices) {
    SizeTo(538, 437);
    RenderFrame(*form->Box, 2);
    const Pixels p = Bitmap();
    const TraceState& t = Traces();
    // The overlay is drawn after the trace, so only caption vertices are sure to be lime.
    for (const TPoint& v : t.OverlayPoints) {
        if (v.x >= 0 && v.y >= 0) {
            ASSERT_EQ(Hex(p.At(v.x, v.y)), Hex(clLime)) << v.x << "," << v.y;
        }
    }
    int yellow = 0;
    for (const TPoint& v : t.TracePoints)
        yellow += p.At(v.x, v.y) == clYellow;
    EXPECT_GT(yellow, 400);
    for (const TPoint& v : t.TracePoints)
        ASSERT_TRUE(p.At(v.x, v.y) == clYellow || p.At(v.x, v.y) == clLime);
    // Only the five colours of the frame appear: exact pixels, no antialiasing.
    for (TColor c : p.colours)
        ASSERT_TRUE(c == kBackground || c == kInner || c == kFrameLine || c == clYellow || c == clLime)
            << Hex(c);
}

TEST_F(Renderer, CopiesOnlyTheFrameSizeOntoThePaintBox) {
    SizeTo(538, 437);
    RenderFrame(*form->Box, 0);
    Present();
    const Pixels screen = Screen(560, 460);
    const Pixels bitmap = Bitmap();
    for (int y = 0; y < 437; y += 7)
        for (int x = 0; x < 538; x += 3)
            ASSERT_EQ(screen.At(x, y), bitmap.At(x, y)) << x << "," << y;
    // The bitmap's last column and row never reach the screen: the panel shows there.
    EXPECT_EQ(Hex(screen.At(538, 100)), Hex(clSilver));
    EXPECT_EQ(Hex(screen.At(100, 437)), Hex(clSilver));
}

TEST_F(Renderer, SmallSizesUseTheInvertedInnerFieldUnchanged) {
    // Below 8 the inner field Rect(4, 4, S - 4, S - 4) is inverted and outlined as the
    // box between its corners; at 8 it is empty; a one-pixel box is that pixel.
    struct Case {
        int size;
        int first, last; // the outlined box's columns and rows; first > last: none
    };
    for (const Case c : {Case{6, 2, 3}, Case{7, 3, 3}, Case{8, 1, 0}, Case{9, 4, 4}}) {
        TSizedTarget target(nullptr, c.size, c.size);
        RenderFrame(target, kProcessOnly);
        const Pixels p = Bitmap();
        ASSERT_EQ(FrameBitmap->Width(), c.size + 1);
        for (int y = 0; y <= c.size; ++y)
            for (int x = 0; x <= c.size; ++x) {
                const bool outlined = x >= c.first && x <= c.last && y >= c.first && y <= c.last;
                ASSERT_EQ(Hex(p.At(x, y)), Hex(outlined ? kFrameLine : kBackground))
                    << c.size << ": " << x << "," << y;
            }
    }
}

TEST_F(Renderer, ZeroSizeMakesAOnePixelBitmapAndCopiesNothing) {
    SizeTo(538, 437);
    RenderFrame(*form->Box, 0);
    Present();
    TSizedTarget empty(nullptr, 0, 0);
    RenderFrame(empty, 0);
    // The panel is repainted silver, and its paint copies the zero-sized frame: nothing.
    RepaintPanel();
    EXPECT_EQ(FrameBitmap->Width(), 1);
    EXPECT_EQ(FrameBitmap->Height(), 1);
    for (const TPoint& v : Traces().TracePoints)
        ASSERT_EQ(v, (TPoint{0, 0}));
    Present();
    EXPECT_EQ(Hex(Screen(10, 10).At(0, 0)), Hex(clSilver));
}

TEST_F(Renderer, RedrawOnlyStopsEveryStage) {
    SizeTo(200, 150);
    RenderFrame(*form->Box, 0);
    Present();
    const double phase = Traces().PhaseX;
    const Pixels before = Bitmap();
    RenderFrame(*form->Box, kRedrawOnly);
    EXPECT_EQ(DisplayModeIndex, kRedrawOnly);
    EXPECT_EQ(Traces().PhaseX, phase);
    EXPECT_EQ(Bitmap().colours, before.colours);
    // Nothing is copied: paint the panel silver and present.
    RepaintPanel();
    Present();
    EXPECT_EQ(Hex(Screen(150, 100).At(100, 50)), Hex(clSilver));
}

TEST_F(Renderer, RepaintOnlyShowsTheLastFrameAgain) {
    SizeTo(200, 150);
    RenderFrame(*form->Box, 5);
    const Pixels frame = Bitmap();
    const double phase = Traces().PhaseX;
    for (int i = 0; i < 3; ++i) {
        RenderFrame(*form->Box, kRepaintOnly);
        RepaintPanel();
        Present();
        EXPECT_EQ(Traces().PhaseX, phase);
        const Pixels screen = Screen(200, 150);
        for (int y = 0; y < 150; y += 5)
            for (int x = 0; x < 200; x += 5)
                ASSERT_EQ(screen.At(x, y), frame.At(x, y));
    }
    // A resize in mode 12 reads no size: the copy keeps the old frame's size.
    SizeTo(300, 200);
    RenderFrame(*form->Box, -1);
    EXPECT_EQ(FrameWidth, 200);
    // Back to a figure: the animation continues from the stored phases.
    RenderFrame(*form->Box, 0);
    EXPECT_GT(Traces().PhaseX, phase);
    EXPECT_EQ(FrameWidth, 300);
}

TEST_F(Renderer, ProcessOnlyThenRepaintOnlyShowsTheEmptyFrame) {
    SizeTo(200, 150);
    const double phase = Traces().PhaseX;
    RenderFrame(*form->Box, kProcessOnly);
    EXPECT_GT(Traces().PhaseX, phase); // computed, not drawn
    RenderFrame(*form->Box, kRepaintOnly);
    Present();
    const Pixels screen = Screen(200, 150);
    for (TColor c : screen.colours)
        ASSERT_TRUE(c == kBackground || c == kInner || c == kFrameLine) << Hex(c);
    EXPECT_EQ(Hex(screen.At(100, 75)), Hex(kInner));
}

TEST_F(Renderer, NegativeModeKeepsTheStoredMode) {
    SizeTo(200, 150);
    RenderFrame(*form->Box, 7);
    RenderFrame(*form->Box, -1);
    EXPECT_EQ(DisplayModeIndex, 7);
}

TEST_F(Renderer, ABitmapTheServerCannotHoldIsAnErrorAndTheNextFrameWorks) {
    TSizedTarget huge(nullptr, 40000, 100);
    EXPECT_THROW(RenderFrame(huge, 0), EOutOfResources);
    EXPECT_EQ(FrameWidth, 40000); // what was changed before the error stays changed
    SizeTo(200, 150);
    RenderFrame(*form->Box, 0);
    Present();
    EXPECT_EQ(Hex(Screen(200, 150).At(2, 2)), Hex(kBackground));
}

TEST_F(Renderer, SteadyFramesReuseTheBitmap) {
    SizeTo(469, 292);
    RenderFrame(*form->Box, 0);
    const uint64_t allocations = FrameBitmap->Allocations();
    for (int i = 0; i < 20; ++i) {
        RenderFrame(*form->Box, -1);
        PresentFrame(*form->Box);
    }
    EXPECT_EQ(FrameBitmap->Allocations(), allocations);
}

} // namespace
