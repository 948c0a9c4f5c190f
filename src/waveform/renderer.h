#pragma once
// Frame renderer: draws each frame into an off-screen bitmap (background, inner field,
// frame line, both traces) and copies it onto the paint box, so a frame reaches the screen
// in one copy. The display mode decides which stages run:
//   0..9  figures: set up, compute and draw; copied
//   10    "Process Only": set up and compute, no traces drawn; not copied
//   11    "Redraw Only": nothing; not copied
//   12    "Repaint Only": nothing new; the last frame copied again
#include "platform/bitmap.h"

#include <cstdint>

class TControl;
class TPaintBox;

constexpr int32_t kProcessOnly = 10;
constexpr int32_t kRedrawOnly = 11;
constexpr int32_t kRepaintOnly = 12;

// Module state, for the whole process.
extern int32_t DisplayModeIndex;
extern TBitmap* FrameBitmap; // absent until the first frame is set up; never released
extern int32_t FrameWidth;
extern int32_t FrameHeight;

// Makes the next frame for target's client size. A mode of 0 or more becomes the display
// mode; a negative one keeps it.
void RenderFrame(TControl& target, int32_t mode);
// Copies Rect(0, 0, FrameWidth, FrameHeight) of the frame onto the paint box.
void PresentFrame(TPaintBox& paintBox);

// Told after each frame is rendered into FrameBitmap (it may still draw into it) and after
// each copy of it onto the paint box; for measurements. It must not allocate or throw.
// Unset, it costs a test of a pointer in each of the two.
enum class TFrameEvent { Rendered, Presented };
using TFrameObserver = void (*)(void* context, TFrameEvent event) noexcept;
void SetFrameObserver(TFrameObserver observer, void* context);
