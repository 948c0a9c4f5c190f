#pragma once
// An off-screen bitmap held by the X server at the screen's depth. Its pixels are
// (re)allocated when it is next drawn after a change of size; setting the size it already
// has costs nothing. After a change of size the content is undefined until painted.
#include "platform/canvas.h"

#include <cstdint>
#include <memory>

struct _GdkDrawable;

class TBitmap {
public:
    // Raises EOutOfResources when there is no X screen to hold a bitmap.
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);

    // The same canvas object for the bitmap's whole life, so pen and brush keep.
    TCanvas& Canvas() { return m_canvas; }

    // How many times the server-side pixels were allocated; for tests and benchmarks.
    uint64_t Allocations() const { return m_allocations; }

private:
    class BitmapCanvas : public TCanvas {
    public:
        explicit BitmapCanvas(TBitmap& owner) : m_owner(owner) {}
        _GdkDrawable* Drawable() override { return m_owner.Pixmap(); }

    protected:
        bool Direct() const override { return true; }

    private:
        TBitmap& m_owner;
    };

    // Raises EOutOfResources when the server cannot hold a bitmap of this size.
    _GdkDrawable* Pixmap();

    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_stale = true;
    _GdkDrawable* m_pixmap = nullptr;
    uint64_t m_allocations = 0;
    BitmapCanvas m_canvas{*this};
};
