#pragma once
// What an observer offers that searches a screen for the paint box by its markers and
// then follows it there (a remote client's screen, a compositor's output): the updates
// over the paint box it kept, each with both markers read, and where and when it last
// found the box. Its thread writes both; any other thread reads them without locks.
#include "figures/append_log.h"
#include "figures/viewer_figures.h"
#include "observers/found_place.h"

#include <cstdint>
#include <optional>
#include <span>

class SearchedScreen {
public:
    // The updates over the paint box kept so far, in order.
    std::span<const ViewerUpdate> Updates() const { return m_store.Entries(); }
    bool Overflowed() const { return m_store.Overflowed(); }
    // When the paint box was found where it is now (monotonic ns), or nothing before then.
    std::optional<int64_t> FoundAt() const { return m_found.At(); }
    // The top marker's top-left corner on that screen, where last found.
    TPoint Place() const { return m_found.Place(); }
    int64_t ResidentKib() const { return m_store.ResidentKib(); }

protected:
    explicit SearchedScreen(size_t capacity) : m_store(capacity) {}
    ~SearchedScreen() = default;
    AppendLog<ViewerUpdate> m_store;
    FoundPlace m_found;
};
