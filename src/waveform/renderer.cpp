/*
 * Renders each frame once into a process-wide bitmap and copies it onto the paint box on demand,
 * with the display mode deciding which stages run. RenderFrame records the mode, sizes the bitmap
 * to the target, paints the background, inner field and frame line, advances the traces and draws
 * them. PresentFrame copies whatever the bitmap last held. An optional observer is called after
 * each render and after each copy.
 */
#include "waveform/renderer.h"

#include "platform/control.h"
#include "platform/extctrls.h"
#include "waveform/traces.h"

#include <memory>

int32_t DisplayModeIndex = 0;
TBitmap* FrameBitmap = nullptr;
int32_t FrameWidth = 0;
int32_t FrameHeight = 0;

namespace {

constexpr TColor kBackground = 0x202020;
constexpr TColor kInnerField = 0x101010;
constexpr TColor kFrameLine = 0x3C3C3C;
constexpr int32_t kInnerMargin = 4; // pixels

TFrameObserver g_frameObserver = nullptr;
void* g_frameObserverContext = nullptr;

// Holds the frame for the rest of the process.
TBitmap& MakeFrameBitmap() {
    // The static owner keeps the bitmap alive until the process exits. RenderFrame calls this only
    // while FrameBitmap is null, so in practice it runs once.
    static std::unique_ptr<TBitmap> bitmap;
    bitmap = std::make_unique<TBitmap>();
    return *bitmap;
}

} // namespace

void RenderFrame(TControl& target, int32_t mode) {
    if (mode >= 0)
        DisplayModeIndex = mode;
    // Modes 11 and 12 return here, leaving the bitmap and frame size as they were.
    if (DisplayModeIndex > kProcessOnly)
        return;
    FrameWidth = target.ClientWidth();
    FrameHeight = target.ClientHeight();
    const TRect inner = Rect(kInnerMargin, kInnerMargin, FrameWidth - kInnerMargin,
                             FrameHeight - kInnerMargin);
    if (!FrameBitmap)
        FrameBitmap = &MakeFrameBitmap();
    // The bitmap is one pixel wider and taller than the client area, and the fill covers all of
    // it. Only the FrameWidth × FrameHeight part is copied later.
    FrameBitmap->SetWidth(FrameWidth + 1);
    FrameBitmap->SetHeight(FrameHeight + 1);

    TCanvas& canvas = FrameBitmap->Canvas();
    canvas.Brush.Color = kBackground;
    canvas.FillRect(Rect(0, 0, FrameWidth + 1, FrameHeight + 1));
    canvas.Brush.Color = kInnerField;
    canvas.FillRect(inner);
    canvas.Pen.Color = kFrameLine;
    canvas.Rectangle(inner);

    ComputeTraces(DisplayModeIndex, FrameWidth, FrameHeight);
    if (DisplayModeIndex < kProcessOnly) {
        const TraceState& traces = Traces();
        canvas.Pen.Color = clYellow;
        canvas.Polyline(traces.TracePoints);
        canvas.Pen.Color = clLime;
        canvas.Polyline(traces.OverlayPoints);
    }
    if (g_frameObserver)
        g_frameObserver(g_frameObserverContext, TFrameEvent::Rendered);
}

void PresentFrame(TPaintBox& paintBox) {
    // Copies only in modes 0..9 and 12; modes 10 and 11 leave the paint box untouched.
    if (!(DisplayModeIndex < kProcessOnly || DisplayModeIndex == kRepaintOnly))
        return;
    if (!FrameBitmap)
        return;
    TCanvas& canvas = paintBox.Canvas();
    canvas.SetClipping(false);
    const TRect frame = Rect(0, 0, FrameWidth, FrameHeight);
    canvas.CopyRect(frame, FrameBitmap->Canvas(), frame);
    if (g_frameObserver)
        g_frameObserver(g_frameObserverContext, TFrameEvent::Presented);
}

void SetFrameObserver(TFrameObserver observer, void* context) {
    g_frameObserver = observer;
    g_frameObserverContext = context;
}
