/*
 * Publish picks, at compile time, which of three handler shapes a member function fits. It builds
 * an entry whose matching pointer is a capture-free lambda that casts the form back to the
 * member's class. AsNotify and AsMouseMove later wrap such a pointer into an event bound to one
 * form. Only the pointer named by Kind is set; the other two stay null.
 */
#pragma once
// Published handlers: a form class lists its handlers by name in one table, and a form
// description binds events to them by that name.
#include "platform/events.h"

#include <span>
#include <string_view>
#include <type_traits>

class TForm;

struct TPublishedMethod {
    enum class TKind { Notify, MouseMove, Idle };
    std::string_view Name;
    TKind Kind;
    void (*Notify)(TForm&, TObject*) = nullptr;
    void (*MouseMove)(TForm&, TObject*, TShiftState, int32_t, int32_t) = nullptr;
    void (*Idle)(TForm&, TObject*, bool&) = nullptr;

    TNotifyEvent AsNotify(TForm& form) const {
        // The form is captured by reference, so it must outlive the returned event.
        return [&form, call = Notify](TObject* sender) { call(form, sender); };
    }
    TMouseMoveEvent AsMouseMove(TForm& form) const {
        return [&form, call = MouseMove](TObject* sender, TShiftState shift, int32_t x, int32_t y) {
            call(form, sender, shift, x, y);
        };
    }
};

using TPublishedMethods = std::span<const TPublishedMethod>;

namespace published_detail {
// Left undefined, so a Method that is not a pointer to a member function fails to compile.
template <class T> struct MemberClass;
template <class C, class R, class... A> struct MemberClass<R (C::*)(A...)> {
    using Type = C;
};
} // namespace published_detail

// Publish<&TPlayground::FrameTick>("FrameTick") makes the table entry for a handler.
template <auto Method> constexpr TPublishedMethod Publish(std::string_view name) {
    using Form = typename published_detail::MemberClass<decltype(Method)>::Type;
    using Kind = TPublishedMethod::TKind;
    // The shapes are tried in order: (sender), then (sender, shift, x, y), then (sender, done).
    if constexpr (std::is_invocable_v<decltype(Method), Form&, TObject*>) {
        // The cast to Form& is unchecked: the entry must be called only with a form of the
        // member's class.
        return {name, Kind::Notify,
                [](TForm& form, TObject* sender) { (static_cast<Form&>(form).*Method)(sender); }};
    } else if constexpr (std::is_invocable_v<decltype(Method), Form&, TObject*, TShiftState,
                                             int32_t, int32_t>) {
        // Initializing only the name and kind leaves all three pointers null before the matching
        // one is set.
        TPublishedMethod entry{name, Kind::MouseMove};
        entry.MouseMove = [](TForm& form, TObject* sender, TShiftState shift, int32_t x,
                             int32_t y) { (static_cast<Form&>(form).*Method)(sender, shift, x, y); };
        return entry;
    } else {
        // Inside the discarded-branch chain, this assertion is checked only for a Method that fits
        // neither earlier shape.
        static_assert(std::is_invocable_v<decltype(Method), Form&, TObject*, bool&>,
                      "a published handler takes (sender), (sender, shift, x, y) or (sender, done)");
        TPublishedMethod entry{name, Kind::Idle};
        entry.Idle = [](TForm& form, TObject* sender, bool& done) {
            (static_cast<Form&>(form).*Method)(sender, done);
        };
        return entry;
    }
}
