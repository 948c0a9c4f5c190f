/*
 * Opens an X connection of its own and shows an override-redirect window, which no window manager
 * moves or decorates, at a given place on that display's screen. Each Show draws a whole frame's
 * markers into an off-screen pixmap of the same size and then copies it to the window in one
 * request, so the window never shows a half-drawn frame. Every call that changes the window syncs
 * with the server before it returns. When the display cannot be opened, Open returns false and
 * nothing is created; Show and Move use the display unchecked, so they are for an open window
 * only.
 */
#pragma once
// A window at a known place on an X screen, into which a test draws frames' markers
// (sweep/frame_marker.h) as the sweep's window does: each frame one copy.
#include "figures/frame_marker.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <utility>

class MarkerWindow {
public:
    // The window and the pixmap share this size, and the markers are placed within it.
    static constexpr int32_t kWidth = 469, kHeight = 292;
    MarkerWindow(const std::string& name, int32_t x, int32_t y)
        : m_display(XOpenDisplay(name.c_str())) {
        if (!m_display)
            return;
        // Only the fields named in the value mask (CWOverrideRedirect and CWBackPixel) are read
        // from attributes.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(m_display, DefaultScreen(m_display));
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, kWidth, kHeight, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attributes);
        // The pixmap takes the screen's default depth, the depth the window gets from the root
        // through CopyFromParent, since XCopyArea needs source and destination of equal depth.
        m_frame = XCreatePixmap(m_display, m_window, kWidth, kHeight,
                                unsigned(DefaultDepth(m_display, DefaultScreen(m_display))));
        m_gc = XCreateGC(m_display, m_frame, 0, nullptr);
        XMapWindow(m_display, m_window);
        // Syncing means the window is mapped on the server before the constructor returns.
        XSync(m_display, False);
    }
    ~MarkerWindow() {
        if (!m_display)
            return;
        XFreeGC(m_display, m_gc);
        XFreePixmap(m_display, m_frame);
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    MarkerWindow(const MarkerWindow&) = delete;
    MarkerWindow& operator=(const MarkerWindow&) = delete;
    bool Open() const { return m_display != nullptr; }
    // One frame, its top marker saying top and its bottom one bottom, copied at once.
    void Show(uint64_t top, uint64_t bottom) {
        const int screen = DefaultScreen(m_display);
        XSetForeground(m_display, m_gc, BlackPixel(m_display, screen));
        XFillRectangle(m_display, m_frame, m_gc, 0, 0, kWidth, kHeight);
        XSetForeground(m_display, m_gc, WhitePixel(m_display, screen));
        // Each marker's place is paired with the number it shows: top goes into the top marker and
        // bottom into the bottom one.
        for (const auto& [place, frame] : {std::pair(TopMarker(kWidth, kHeight), top),
                                           std::pair(BottomMarker(kWidth, kHeight), bottom)}) {
            const auto blocks = MarkerBlocks(frame);
            // Each set block is filled white at its index's offset, block 2 starting at
            // place->left + 2 * kMarkerBlock.
            for (size_t i = 0; i < blocks.size(); ++i)
                if (blocks[i])
                    XFillRectangle(m_display, m_frame, m_gc,
                                   place->left + int32_t(i) * kMarkerBlock, place->top,
                                   kMarkerBlock, kMarkerHeight);
        }
        XCopyArea(m_display, m_frame, m_window, m_gc, 0, 0, kWidth, kHeight, 0, 0);
        XSync(m_display, False);
    }
    void Move(int32_t x, int32_t y) {
        XMoveWindow(m_display, m_window, x, y);
        XSync(m_display, False);
    }

private:
    Display* m_display;
    Window m_window = 0;
    Pixmap m_frame = 0;
    GC m_gc = nullptr;
};
