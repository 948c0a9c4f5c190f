/*
 * Size changes only mark the bitmap stale, and Pixmap, which the canvas reaches through Drawable,
 * does the work on the next draw. It releases the old server pixmap and allocates one at the root
 * window's depth, counting each allocation. A side of zero or less leaves no drawable, so drawing
 * does nothing. A size beyond the protocol's limit, or one the server refuses, raises
 * EOutOfResources.
 */
#include "platform/bitmap.h"

#include "platform/errors.h"
#include "platform/faults.h"
#include "platform/gtk_support.h"

#include <string>

namespace {
constexpr int32_t kLargestSide = 32767; // X protocol sizes are 16-bit
}

TBitmap::TBitmap() {
    if (!gdk_screen_get_default())
        throw EOutOfResources("Out of system resources: no X screen for a bitmap");
}

TBitmap::~TBitmap() {
    if (m_pixmap)
        g_object_unref(m_pixmap);
}

void TBitmap::SetWidth(int32_t width) {
    if (width == m_width)
        return;
    m_width = width;
    m_stale = true;
}

void TBitmap::SetHeight(int32_t height) {
    if (height == m_height)
        return;
    m_height = height;
    m_stale = true;
}

GdkDrawable* TBitmap::Pixmap() {
    // This is checked before the staleness test, so it raises even while a pixmap is already held.
    if (RequestFails(TResourceFault::Bitmap))
        throw EOutOfResources("Out of system resources: the X server refused the bitmap");
    if (!m_stale)
        return m_pixmap;
    if (m_pixmap) {
        g_object_unref(m_pixmap);
        m_pixmap = nullptr;
    }
    m_stale = false;
    // The old pixmap is already released, so an empty bitmap holds no server memory.
    if (m_width <= 0 || m_height <= 0)
        return nullptr;
    const auto failure = [&] {
        return EOutOfResources("Out of system resources: cannot create a bitmap of " +
                               std::to_string(m_width) + " x " + std::to_string(m_height) +
                               " pixels");
    };
    // A bitmap of 40000 × 10 is refused here, without asking the server.
    if (m_width > kLargestSide || m_height > kLargestSide)
        throw failure();
    // The server refuses what it cannot hold with an asynchronous BadAlloc; trap it here
    // instead of letting the toolkit's default handler end the program.
    gdk_error_trap_push();
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixmap* pixmap = gdk_pixmap_new(root, m_width, m_height, -1);
    // This borrows the root window's colormap when the new pixmap has none.
    if (pixmap && !gdk_drawable_get_colormap(pixmap))
        gdk_drawable_set_colormap(pixmap, gdk_drawable_get_colormap(root));
    // Popping the trap waits for the server's answer, so a BadAlloc from gdk_pixmap_new shows up
    // here. The bitmap stays stale, so the next draw asks again.
    if (gdk_error_trap_pop() != 0 || !pixmap) {
        if (pixmap)
            g_object_unref(pixmap);
        m_stale = true;
        throw failure();
    }
    m_pixmap = pixmap;
    ++m_allocations;
    return m_pixmap;
}
