#pragma once
// Whether a rectangle of the screen is fully seen: inside the screen and under no other
// window. No display: the caller gives the windows stacked above it.
#include "platform/geometry.h"

#include <span>

// box, screen and above in screen pixels; above are the mapped windows stacked over the
// box's window, with their borders.
bool PartlyHidden(const TRect& box, const TRect& screen, std::span<const TRect> above);
