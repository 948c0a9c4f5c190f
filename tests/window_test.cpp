// The main window as its description builds it.
#include <gtest/gtest.h> // before the X headers, which define None

#include "platform/application.h"
#include "support/gui_test.h"
#include "support/playground_fixture.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The expected allocation of one control; a width of -1 skips the width check and is used only for
// the three labels.
struct Place {
    const char* name;
    int left, top, width;
};

TEST(Window, ControlsSitWhereTheDescriptionPutsThem) {
    TPlayground& w = ShownPlayground();
    // The first test runs before the display clock's first tick: read-outs still empty.
    for (TEdit* e : {w.FrameCountEdit, w.OnPaintEdit, w.OnMouseMoveEdit, w.OnFormPaintEdit,
                     w.FrameRateReport, w.IdleEdit})
        EXPECT_EQ(e->Text(), "") << e->Name();
    // A window 486 by 414 is the size the centring and resize tests below start from.
    EXPECT_EQ(w.Caption(), "Tamrix Display Diagnostic EC17ADEA");
    EXPECT_EQ(w.Width(), 486);
    EXPECT_EQ(w.Height(), 414);
    for (Place p : {Place{"OnMouseMoveEdit", 112, 8, 115}, Place{"IdleEdit", 233, 8, 64},
                    Place{"UpdateMode", 304, 8, 174}, Place{"FrameCountEdit", 112, 40, 64},
                    Place{"OnPaintEdit", 182, 40, 65}, Place{"WidgetMode", 250, 40, 83},
                    Place{"OnFormPaintEdit", 335, 40, 66}, Place{"Reset", 404, 40, 74},
                    Place{"FrameRateSelector", 112, 72, 115}, Place{"FrameRateReport", 233, 72, 64},
                    Place{"DisplayMode", 304, 72, 174}, Place{"WavePanel", 7, 112, 473},
                    Place{"OnMouseMoveLabel", 27, 13, -1}, Place{"OnMouseEnterLabel", 23, 44, -1},
                    Place{"OnMouseLeaveLabel", 23, 77, -1}}) {
        auto& control = w.Find<TControl>(p.name);
        // The GTK allocation holds the placement that is compared here, not the control's own Left
        // and Top.
        const GtkAllocation& a = control.Widget()->allocation;
        EXPECT_EQ(a.x, p.left) << p.name;
        EXPECT_EQ(a.y, p.top) << p.name;
        if (p.width >= 0) {
            EXPECT_EQ(a.width, p.width) << p.name;
        }
    }
    EXPECT_EQ(w.Reset->Height(), 25);
    // The panel is 473 by 296 and the paint box sits 2 in from its corner, which leaves 473 - 2*2
    // = 469 by 296 - 2*2 = 292 as the paint box's client size.
    EXPECT_EQ(w.WavePanel->Height(), 296);
    EXPECT_EQ(w.Waveform->Left(), 2);
    EXPECT_EQ(w.Waveform->Top(), 2);
    EXPECT_EQ(w.Waveform->ClientWidth(), 469);
    EXPECT_EQ(w.Waveform->ClientHeight(), 292);
    // Each label ends left of the fields it captions.
    for (TLabel* label : {w.OnMouseMoveLabel, w.OnMouseEnterLabel, w.OnMouseLeaveLabel})
        EXPECT_LE(label->Widget()->allocation.x + label->Widget()->allocation.width, 112);
}

TEST(Window, ListsAndTextsAtStart) {
    TPlayground& w = ShownPlayground();
    struct List {
        TComboBox* list;
        std::vector<std::string> items;
        int index;
    };
    for (const List& l :
         {List{w.UpdateMode,
               {"Server Request", "Server Update", "Client Update", "Client Forced", "No Refresh"},
               0},
          List{w.WidgetMode, {"Slow", "Fast", "Off"}, 0},
          List{w.FrameRateSelector,
               {"0", "1", "2", "5", "10", "20", "50", "100", "200", "500", "1000"},
               1},
          List{w.DisplayMode,
               {"Unity", "Fishtail", "Duality", "Jellybaby", "Triality", "Rollerbaby",
                "Quadrality", "Headspin", "Netangle", "Rollercoaster", "Process Only",
                "Redraw Only", "Repaint Only"},
               0}}) {
        // The items, the selected index and the shown text must all agree; FrameRateSelector
        // starts on item 1, whose text is "1".
        EXPECT_EQ(l.list->Items(), l.items) << l.list->Name();
        EXPECT_EQ(l.list->ItemIndex(), l.index) << l.list->Name();
        EXPECT_EQ(l.list->Text(), l.items[size_t(l.index)]) << l.list->Name();
    }
    EXPECT_EQ(w.Reset->Caption(), "Reset");
    EXPECT_EQ(w.OnMouseMoveLabel->Caption(), "Move, Load");
    EXPECT_EQ(w.OnMouseEnterLabel->Caption(), "Frame, Paint");
    EXPECT_EQ(w.OnMouseLeaveLabel->Caption(), "Update Rate");
    // Both timers are running from the start, each firing once a second.
    EXPECT_TRUE(w.Timer->Enabled());
    EXPECT_EQ(w.Timer->Interval(), 1000u);
    EXPECT_TRUE(w.DisplayClock->Enabled());
    EXPECT_EQ(w.DisplayClock->Interval(), 1000u);
}

TEST(Window, HintsAreWrittenButOffUntilThePointerEnters) {
    TPlayground& w = ShownPlayground();
    struct Hint {
        TControl* control;
        const char* text;
    };
    const Hint hints[] = {{w.OnMouseMoveEdit, "Mouse event counter."},
                          {w.IdleEdit, "Idle time per frame period."},
                          {w.UpdateMode, "Selects application update mode."},
                          {w.FrameCountEdit, "Frame clock counter."},
                          {w.OnPaintEdit, "Waveform Display repaint event counter."},
                          {w.WidgetMode, "Selects application update mode."},
                          {w.OnFormPaintEdit, "Full window repaint event counter."},
                          {w.FrameRateSelector, "Select desired frame rate."},
                          {w.FrameRateReport, "Reports the actual frame rate."},
                          {w.DisplayMode, "Selects waveform display mode."}};
    for (const Hint& h : hints) {
        EXPECT_EQ(h.control->Hint(), h.text) << h.control->Name();
        // Every hint text is set, but none is showing before the pointer has moved onto a control.
        EXPECT_FALSE(h.control->HintActive()) << h.control->Name();
    }
    for (const Hint& h : hints) {
        // The pointer comes from outside the window onto the control.
        MovePointer(0, 0);
        Settle();
        const TPoint at = ScreenOrigin(*h.control);
        // An offset of 10 by 8 from the control's screen origin lands inside the control itself.
        MovePointer(at.x + 10, at.y + 8);
        EXPECT_TRUE(RunUntil([&] { return h.control->HintActive(); })) << h.control->Name();
    }
    // Labels, the panel, the paint box and the button have no hint.
    for (TControl* c : std::initializer_list<TControl*>{w.OnMouseMoveLabel, w.WavePanel,
                                                        w.Waveform, w.Reset}) {
        const TPoint at = ScreenOrigin(*c);
        MovePointer(at.x + 5, at.y + 5);
        // An absent hint can't be waited for, so a fixed 50 ms gives one the chance to appear
        // before checking that none did.
        RunFor(50);
        EXPECT_FALSE(c->HintActive()) << c->Name();
    }
}

TEST(Window, TabOrderRunsAsTheDescriptionSays) {
    TPlayground& w = ShownPlayground();
    // The expected Tab sequence, starting at OnPaintEdit; it does not follow the controls'
    // on-screen reading order.
    const std::vector<TControl*> order = {
        w.OnPaintEdit, w.OnMouseMoveEdit, w.IdleEdit,        w.FrameRateReport,
        w.FrameRateSelector, w.FrameCountEdit, w.DisplayMode, w.OnFormPaintEdit,
        w.UpdateMode,  w.Reset,           w.WidgetMode};
    // The control that has the keyboard: a list's text field stands for its list.
    const auto focused = [&]() -> TControl* {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(w.Widget()));
        for (TControl* c : order)
            if (focus && (focus == c->Widget() || gtk_widget_get_parent(focus) == c->Widget()))
                return c;
        return nullptr;
    };
    FocusWidget(w.OnPaintEdit->Widget());
    ASSERT_EQ(focused(), w.OnPaintEdit);
    // One full round of Tab: each control once, in order, then the first again.
    std::vector<std::string> visited;
    // Tab is pressed order.size() times from the first control; press i must reach order[i %
    // size], so the last press wraps back to OnPaintEdit.
    for (size_t i = 1; i <= order.size(); ++i) {
        PressKey(XK_Tab);
        Settle();
        TControl* c = focused();
        // A placeholder name keeps the mismatch readable when focus sits in none of the listed
        // controls.
        visited.push_back(c ? c->Name() : std::string("(a part of no control)"));
    }
    std::vector<std::string> expected;
    for (size_t i = 1; i <= order.size(); ++i)
        expected.push_back(order[i % order.size()]->Name());
    EXPECT_EQ(visited, expected);
}

TEST(Window, ListsOpenFromTheirTextFieldAndTheirArrow) {
    TPlayground& w = ShownPlayground();
    TComboBox& list = *w.WidgetMode;
    const auto popupShown = [&] {
        gboolean shown = FALSE;
        // GtkComboBox's "popup-shown" property tells whether the list is currently open.
        g_object_get(list.Widget(), "popup-shown", &shown, nullptr);
        return shown == TRUE;
    };
    const auto closePopup = [&] {
        gtk_combo_box_popdown(GTK_COMBO_BOX(list.Widget()));
        // Waits until the list is closed, then 50 ms more, so the next opening starts from a
        // settled list.
        ASSERT_TRUE(RunUntil([&] { return !popupShown(); }));
        RunFor(50);
    };
    // Alt+Down is tried first, then F4 (modifier 0), both with the text field focused.
    for (unsigned modifier : {unsigned(XK_Alt_L), 0u}) {
        FocusWidget(list.EntryWidget());
        if (modifier)
            PressKeyWith(modifier, XK_Down);
        else
            PressKey(XK_F4);
        EXPECT_TRUE(RunUntil(popupShown)) << (modifier ? "Alt+Down" : "F4");
        closePopup();
    }
    // The arrow takes no keyboard focus, yet a click on it still opens the list.
    const TPoint at = ScreenOrigin(list);
    // 8 pixels in from the right edge, at half height, lands on the arrow.
    Click(at.x + list.Width() - 8, at.y + list.Height() / 2);
    EXPECT_TRUE(RunUntil(popupShown)) << "click on the arrow";
    closePopup();
    EXPECT_EQ(list.ItemIndex(), 0); // opening picked nothing
}

TEST(Window, CentredOnTheDesktopWithItsMinimumSize) {
    TPlayground& w = ShownPlayground();
    int x = 0, y = 0;
    gdk_window_get_origin(w.Widget()->window, &x, &y);
    GdkScreen* screen = gdk_screen_get_default();
    // Centred means the origin is half the free space: on a 1280-wide screen, (1280 - 486) / 2 =
    // 397.
    EXPECT_EQ(x, (gdk_screen_get_width(screen) - 486) / 2);
    EXPECT_EQ(y, (gdk_screen_get_height(screen) - 414) / 2);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(GDK_WINDOW_XDISPLAY(w.Widget()->window),
                                  GDK_WINDOW_XID(w.Widget()->window), &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    // The minimum width is 2 below the starting 486, while the height has no slack below its
    // starting 414.
    EXPECT_EQ(hints.min_width, 484);
    EXPECT_EQ(hints.min_height, 414);
    EXPECT_FALSE(hints.flags & PMaxSize);
}

TEST(Window, OnlyThePanelAndThePaintBoxFollowAResize) {
    TPlayground& w = ShownPlayground();
    const GtkAllocation reset = w.Reset->Widget()->allocation;
    gtk_window_resize(GTK_WINDOW(w.Widget()), 586, 464);
    // The window grows by 100 by 50, and the paint box grows by exactly that: 469 + 100 = 569 and
    // 292 + 50 = 342; the panel becomes 573 by 346.
    ASSERT_TRUE(RunUntil([&] { return w.Waveform->Width() == 569; }));
    EXPECT_EQ(w.WavePanel->Width(), 573);
    EXPECT_EQ(w.WavePanel->Height(), 346);
    EXPECT_EQ(w.Waveform->Height(), 342);
    EXPECT_EQ(w.WavePanel->Left(), 7);
    EXPECT_EQ(w.WavePanel->Top(), 112);
    const GtkAllocation after = w.Reset->Widget()->allocation;
    // Reset keeps its x and its width, so it does not follow the window's right edge.
    EXPECT_EQ(after.x, reset.x);
    EXPECT_EQ(after.width, reset.width);
    // At the minimum width the paint box is 467 wide.
    gtk_window_resize(GTK_WINDOW(w.Widget()), 484, 414);
    // At the minimum width of 484, both lose 2: the paint box becomes 469 - 2 = 467 and the panel
    // 473 - 2 = 471.
    ASSERT_TRUE(RunUntil([&] { return w.Waveform->Width() == 467; }));
    EXPECT_EQ(w.WavePanel->Width(), 471);
    EXPECT_EQ(w.Waveform->Height(), 292);
    // Restores the starting size so later tests see the layout checked above.
    gtk_window_resize(GTK_WINDOW(w.Widget()), 486, 414);
    ASSERT_TRUE(RunUntil([&] { return w.Waveform->Width() == 469; }));
}

TEST(Window, PanelIsSilverWithLoweredBevels) {
    TPlayground& w = ShownPlayground();
    w.DisplayMode->SetItemIndex(11); // "Redraw Only": the paint box leaves the panel bare
    // Setting the index alone does not run the change handler, so it is called directly.
    w.DisplayModeChange(w.DisplayMode);
    // Once the repaint it asked for has come, however long a loaded machine took.
    EXPECT_TRUE(RunUntil([&] {
        // The repaint arrives asynchronously, so one mid-panel pixel is polled until it turns
        // silver.
        return ReadPixels(w.WavePanel->Widget()->window, Rect(200, 150, 201, 151)).At(0, 0) ==
               clSilver;
    }));
    const Pixels p = ReadPixels(w.WavePanel->Widget()->window, Rect(0, 0, 473, 296));
    EXPECT_EQ(Hex(p.At(200, 150)), Hex(clSilver));
    // Lowered: dark on the top and left edges, light on the bottom and right.
    EXPECT_LT(Red(p.At(0, 100)), 192);
    EXPECT_LT(Red(p.At(100, 0)), 192);
    EXPECT_GT(Red(p.At(472, 100)), 192);
    EXPECT_GT(Red(p.At(100, 295)), 192);
    // One pixel in from the left edge is still bevel, not fill.
    EXPECT_NE(p.At(1, 100), clSilver);
    // Switching back to Unity leaves later tests with the starting mode.
    w.DisplayMode->SetItemIndex(0);
    w.DisplayModeChange(w.DisplayMode);
    RunFor(50);
}

TEST(Window, HasTheApplicationIcon) {
    // The returned list is a copy whose pixbufs are not referenced, so only the list itself is
    // freed with g_list_free.
    GList* icons = gtk_window_get_default_icon_list();
    std::vector<int> sizes;
    for (GList* i = icons; i; i = i->next) {
        GdkPixbuf* icon = GDK_PIXBUF(i->data);
        sizes.push_back(gdk_pixbuf_get_width(icon));
        EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
        EXPECT_EQ(gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon));
    }
    g_list_free(icons);
    std::sort(sizes.begin(), sizes.end());
    // The three sizes are sorted first, so the order of the list does not matter.
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 128}));
}

TEST(Window, ReadOutsFillAtTheFirstDisplayTick) {
    TPlayground& w = ShownPlayground();
    // Read-outs are empty until the display clock first writes them (started above).
    WaitForDisplayTick();
    for (TEdit* e : {w.FrameCountEdit, w.OnPaintEdit, w.OnMouseMoveEdit, w.OnFormPaintEdit})
        EXPECT_FALSE(e->Text().empty()) << e->Name();
    // The rate and idle read-outs carry their units once they are written.
    EXPECT_NE(w.FrameRateReport->Text().find(" Hz"), std::string::npos);
    EXPECT_NE(w.IdleEdit->Text().find(" %"), std::string::npos);
}

} // namespace
