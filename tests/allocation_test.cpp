// Steady-state frames allocate nothing: every allocation of the process, ours and the
// toolkit's, is counted while frames are made and shown.
#include "platform/application.h"
#include "support/gui_test.h"
#include "support/playground_fixture.h"
#include "sweep/frame_log.h"
#include "waveform/renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TAMRIX_COUNTS_ALLOCATIONS 0 // the sanitizer owns malloc
#else
#define TAMRIX_COUNTS_ALLOCATIONS 1

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

namespace {
std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};
} // namespace
extern std::atomic<long> g_newCalls;
namespace {
// A place for a debugger's breakpoint when an allocation is counted.
[[gnu::noinline]] void Counted() { g_allocations.fetch_add(1, std::memory_order_relaxed); }
void Note() {
    if (g_counting.load(std::memory_order_relaxed))
        Counted();
}
} // namespace

// The program's own allocations all go through operator new; the toolkit's through malloc.
std::atomic<long> g_newCalls{0};
void* operator new(size_t size) {
    if (g_counting.load(std::memory_order_relaxed))
        g_newCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = __libc_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }

extern "C" void* malloc(size_t size) {
    Note();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    Note();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size) {
    Note();
    return __libc_realloc(p, size);
}
extern "C" void* memalign(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void** p, size_t alignment, size_t size) {
    Note();
    *p = __libc_memalign(alignment, size);
    return *p ? 0 : 12;
}
#endif

namespace {

// Allocations made by f: all of them, or only the program's own (operator new).
enum class TCounted { Everything, ProgramOnly };
template <class F> long Allocations(F&& f, TCounted counted = TCounted::Everything) {
#if TAMRIX_COUNTS_ALLOCATIONS
    g_allocations = 0;
    g_newCalls = 0;
    g_counting = true;
    f();
    g_counting = false;
    return counted == TCounted::Everything ? long(g_allocations) : long(g_newCalls);
#else
    (void)counted;
    f();
    return 0;
#endif
}

class Allocation : public testing::Test {
protected:
    void SetUp() override {
        if (!TAMRIX_COUNTS_ALLOCATIONS)
            GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
        w = &ShownPlayground();
        w->Timer->SetEnabled(false); // frames come only from the test
        RunFor(100);
    }
    TPlayground* w = nullptr;
};

TEST_F(Allocation, RenderingAndPresentingAFrame) {
    RenderFrame(*w->Waveform, 0);
    PresentFrame(*w->Waveform); // warm: the bitmap and the point buffers exist now
    EXPECT_EQ(Allocations([&] {
                  for (int i = 0; i < 200; ++i) {
                      RenderFrame(*w->Waveform, -1);
                      PresentFrame(*w->Waveform);
                  }
              }),
              0);
}

// The sweep's log of frames and presents, which also draws each frame's marker.
TEST_F(Allocation, TheSweepsFrameLogMarksAndRecordsEveryFrame) {
    FrameLog log(1, 1000, 1000);
    RenderFrame(*w->Waveform, 0);
    PresentFrame(*w->Waveform); // warm: the canvas's context for direct drawing exists now
    EXPECT_EQ(Allocations([&] {
                  for (int i = 0; i < 200; ++i) {
                      log.Tick(i + 1);
                      RenderFrame(*w->Waveform, -1);
                      PresentFrame(*w->Waveform);
                  }
              }),
              0);
    EXPECT_EQ(log.Next(), 202u);
    EXPECT_EQ(log.Presents().size(), 201u);
    EXPECT_EQ(log.Ticks().Of(201), 200);
}

// The server modes go through the toolkit's invalidation, which keeps its own region
// bookkeeping; the client modes and "No Refresh" are the program's path alone.
TEST_F(Allocation, FrameTickAndPaintUnderSlowAndOff) {
    for (int policy : {dpSlow, dpOff}) {
        w->WidgetMode->SetItemIndex(policy);
        for (int mode : {umClientForced, umNoRefresh}) {
            w->UpdateMode->SetItemIndex(mode);
            w->FrameTick(w->Timer);
            EXPECT_EQ(Allocations([&] {
                          for (int i = 0; i < 100; ++i) {
                              w->FrameTick(w->Timer);
                              w->Paint(w->Waveform);
                          }
                      }),
                      0)
                << "policy " << policy << ", update mode " << mode;
        }
    }
    w->UpdateMode->SetItemIndex(umServerRequest);
    w->WidgetMode->SetItemIndex(dpSlow);
}

// In the server modes the program itself still allocates nothing.
TEST_F(Allocation, ServerModesMakeNoAllocationOfTheProgramsOwn) {
    for (int policy : {dpSlow, dpOff}) {
        w->WidgetMode->SetItemIndex(policy);
        for (int mode : {umServerRequest, umServerUpdate}) {
            w->UpdateMode->SetItemIndex(mode);
            w->FrameTick(w->Timer);
            RunFor(20);
            EXPECT_EQ(Allocations(
                          [&] {
                              for (int i = 0; i < 100; ++i) {
                                  w->FrameTick(w->Timer);
                                  w->Paint(w->Waveform);
                              }
                          },
                          TCounted::ProgramOnly),
                      0)
                << "policy " << policy << ", update mode " << mode;
        }
    }
    w->UpdateMode->SetItemIndex(umServerRequest);
    w->WidgetMode->SetItemIndex(dpSlow);
}

} // namespace
