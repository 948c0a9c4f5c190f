// The bevelled panel's repaints: any exposed part, bevels included, is restored exactly,
// and a repaint that does not reach the bevels sends no request for them.
#include "platform/application.h"
#include "platform/extctrls.h"
#include "platform/forms.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// The paint box sits 2 pixels inside the panel on every side; those two rings of pixels hold the
// outer bevel (the edge row and column) and the inner bevel (the next one in).
constexpr int kPanelWidth = 473, kPanelHeight = 296; // pixels, as in the window
constexpr TColor kBoxColour = RGBToColor(0, 0, 160);
constexpr TColor kScribble = RGBToColor(0, 0, 0);

class TPanelForm : public TForm {
public:
    explicit TPanelForm(TComponent* owner) : TForm(owner) {}
    std::string_view ClassName() const override { return "TPanelForm"; }
    TPanel* Panel = nullptr;
    TPaintBox* Box = nullptr;
};

class Panel : public testing::Test {
protected:
    // Builds one form that every test in the suite shares, so a test that changes the panel must
    // leave it as it found it. Loaded runs on each component only after all of them have their
    // parents, and the wait ends only once the panel has its final width and the box can be drawn.
    static void SetUpTestSuite() {
        form = std::make_unique<TPanelForm>(Application);
        form->Load();
        form->SetBounds(0, 0, 500, 320);
        form->Panel = &form->CreateComponent<TPanel>();
        form->Panel->SetParent(form.get());
        form->Panel->SetBounds(7, 7, kPanelWidth, kPanelHeight);
        form->Panel->SetBevelOuter(TBevelCut::Lowered);
        form->Panel->SetBevelInner(TBevelCut::Lowered);
        form->Box = &form->CreateComponent<TPaintBox>();
        form->Box->SetParent(form->Panel);
        form->Box->SetBounds(2, 2, kPanelWidth - 4, kPanelHeight - 4);
        // The handler captures nothing, so it reaches the box through the static form.
        form->Box->OnPaint = [](TObject*) {
            TCanvas& canvas = form->Box->Canvas();
            canvas.Brush.Color = kBoxColour;
            canvas.FillRect(Rect(0, 0, form->Box->Width(), form->Box->Height()));
        };
        for (const auto& c : form->Components())
            c->Loaded();
        form->Show();
        ASSERT_TRUE(RunUntil([] {
            return form->Panel->Width() == kPanelWidth &&
                   gtk_widget_is_drawable(form->Box->Widget());
        }));
        Settle();
    }
    static void TearDownTestSuite() { form.reset(); }

    static GdkWindow* Window() { return form->Panel->Widget()->window; }

    // Exposes area of the panel and lets the toolkit repaint it at once.
    static void Repaint(GdkRectangle area) {
        // Child windows are not invalidated along with the area; process_updates then paints the
        // area, children included, within this call rather than in a later pass of the loop.
        gdk_window_invalidate_rect(Window(), &area, FALSE);
        gdk_window_process_updates(Window(), TRUE);
    }

    // Covers the whole panel with other pixels, outside any paint.
    static void Scribble() {
        // Drawing straight to the window goes around every paint handler. After this, a pixel
        // shows kScribble unless a later repaint restores it.
        GdkGC* gc = gdk_gc_new(Window());
        GdkColor c{0, 0, 0, 0};
        gdk_gc_set_rgb_fg_color(gc, &c);
        gdk_draw_rectangle(Window(), gc, TRUE, 0, 0, kPanelWidth, kPanelHeight);
        g_object_unref(gc);
        Settle();
    }

    // The X requests a repaint of area sends: the fewest of two, since the toolkit
    // adds a round trip to one repaint in 64.
    static unsigned long RequestsOfRepaint(GdkRectangle area) {
        // Settle runs before each measure so requests still pending from earlier work are not
        // counted.
        unsigned long fewest = std::numeric_limits<unsigned long>::max();
        for (int run = 0; run < 2; ++run) {
            Settle();
            const unsigned long before = RequestsIssued();
            Repaint(area);
            fewest = std::min(fewest, RequestsIssued() - before);
        }
        return fewest;
    }

    static std::unique_ptr<TPanelForm> form;
};

// The form lives from SetUpTestSuite to TearDownTestSuite.
std::unique_ptr<TPanelForm> Panel::form;

TEST_F(Panel, AnExposedPartIsRestoredExactly) {
    const GdkRectangle whole{0, 0, kPanelWidth, kPanelHeight};
    Repaint(whole);
    Settle();
    const Pixels painted = ReadPixels(Window(), Rect(0, 0, kPanelWidth, kPanelHeight));
    // painted is the reference image that each case below is compared with, pixel by pixel.
    ASSERT_EQ(Hex(painted.At(100, 100)), Hex(kBoxColour));
    // Pixel (0, 100) lies on the outer bevel of the left edge.
    ASSERT_NE(Hex(painted.At(0, 100)), Hex(kScribble)); // the bevels are there to restore

    struct Case {
        const char* name;
        GdkRectangle area;
    };
    for (const Case& c : {
             Case{"the paint box alone", {2, 2, kPanelWidth - 4, kPanelHeight - 4}},
             Case{"the whole panel", whole},
             Case{"a strip across the left edge", {0, 100, 3, 20}},
             Case{"the top-right corner", {kPanelWidth - 3, 0, 3, 3}},
             Case{"the outer bevel's bottom row", {100, kPanelHeight - 1, 50, 1}},
             Case{"the inner bevel's right column", {kPanelWidth - 2, 10, 1, 50}},
             Case{"the inner bevel's top row", {50, 1, 20, 1}},
         }) {
        Scribble();
        Repaint(c.area);
        Settle();
        const Pixels p = ReadPixels(Window(), Rect(0, 0, kPanelWidth, kPanelHeight));
        int wrong = 0;
        // Only pixels inside the exposed area are compared; pixels outside it may stay scribbled.
        for (int y = c.area.y; y < c.area.y + c.area.height; ++y)
            for (int x = c.area.x; x < c.area.x + c.area.width; ++x)
                wrong += p.At(x, y) != painted.At(x, y);
        EXPECT_EQ(wrong, 0) << c.name;
        // The centre pixel, (236, 148), lies only in the two areas wider than 100 pixels, the
        // paint box alone and the whole panel. Those two cases expect the box colour there; every
        // other case expects black.
        EXPECT_EQ(Hex(p.At(kPanelWidth / 2, kPanelHeight / 2)),
                  Hex(c.area.width > 100 ? kBoxColour : kScribble))
            << c.name << ": only the exposed part is repainted";
    }
}

TEST_F(Panel, ARepaintOfThePaintBoxAloneSendsNothingForTheBevels) {
    const GdkRectangle box{2, 2, kPanelWidth - 4, kPanelHeight - 4};
    const GdkRectangle whole{0, 0, kPanelWidth, kPanelHeight};
    struct Count {
        unsigned long box, whole;
    };
    // The whole panel is repainted first, so the new bevels are on screen before any requests are
    // counted.
    auto count = [&](TBevelCut cut) {
        form->Panel->SetBevelOuter(cut);
        form->Panel->SetBevelInner(cut);
        Repaint(whole);
        return Count{RequestsOfRepaint(box), RequestsOfRepaint(whole)};
    };
    // None gives a count with no bevels at all. Lowered runs last, so the panel is left as
    // SetUpTestSuite built it.
    const Count bare = count(TBevelCut::None);
    const Count bevelled = count(TBevelCut::Lowered);
    EXPECT_GT(bevelled.whole, bare.whole) << "the count sees the bevels where they are exposed";
    // An equal count means a repaint confined to the paint box sent no requests for the bevels.
    EXPECT_EQ(bevelled.box, bare.box);
}

} // namespace
