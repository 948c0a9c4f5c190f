#pragma once
// Counts the distinct pictures areas of the screen show, from outside every program of the
// project: an Xlib connection and a thread of its own, DAMAGE on the root window, and after
// each repaint over an area a read of its pixels from the root and a hash of them. A
// picture counts when its hash differs from the area's last one.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ScreenArea {
    int x, y, width, height; // on the root window
};

class PictureCounter {
public:
    explicit PictureCounter(const std::string& display); // throws std::runtime_error
    ~PictureCounter();
    PictureCounter(const PictureCounter&) = delete;
    PictureCounter& operator=(const PictureCounter&) = delete;

    // Starts counting an area's pictures; its number for the calls below.
    size_t Watch(const ScreenArea& area);
    uint64_t Pictures(size_t area) const;
    // When each picture of the area was read, monotonic ns.
    std::vector<int64_t> Times(size_t area) const;
    // Reads that came after more than one repaint of the area, or whose reply came behind
    // reports of repaints made before the read: pictures may have been missed there (a
    // loaded machine), so the count is then a lower bound.
    uint64_t Overtaken(size_t area) const;

private:
    struct Area {
        ScreenArea box;
        uint64_t lastHash = 0;
        bool damaged = true; // read once at the start
        std::vector<int64_t> times;
        uint64_t repaints = 0, overtaken = 0; // repaints since the last read
        uint64_t lastRepaint = 0;             // the one last counted
    };
    void Run();
    void ReadDamaged();
    bool AnyDamaged() const;
    void CountRepaint(const union _XEvent& event); // with m_lock held

    struct Connection;
    std::unique_ptr<Connection> m_x;
    bool m_groupOpen = false; // a repaint's rectangles are still coming
    uint64_t m_repaint = 0;   // repaints of the root so far
    mutable std::mutex m_lock;
    std::vector<Area> m_areas;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};
