#pragma once
// Event types of the components. Handlers take the object that raised the event first.
#include <cstdint>
#include <functional>

class TObject;

enum class TShiftFlag : uint32_t {
    Shift = 1,
    Control = 2,
    Alt = 4,
    Left = 8,
    Middle = 16,
    Right = 32,
};
using TShiftState = uint32_t; // a set of TShiftFlag bits

using TNotifyEvent = std::function<void(TObject* sender)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int32_t x, int32_t y)>;
using TIdleEvent = std::function<void(TObject* sender, bool& done)>;
