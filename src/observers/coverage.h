#pragma once
// Whether a rectangle of the screen is fully seen: inside the screen and under no other
// window. No display: the caller gives the windows stacked above it.
#include "figures/cell_figures.h"

#include <span>

// box, screen and above in screen pixels; above are the mapped windows stacked over the
// box's window, with their borders.
bool PartlyHidden(const PixelBox& box, const PixelBox& screen, std::span<const PixelBox> above);
