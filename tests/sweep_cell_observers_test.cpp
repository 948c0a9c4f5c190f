// The driver's observers of a cell, as it keeps and asks them: each list kept as long as
// its observers watch, the shortest kept asked first, their memory summed and any search
// still going seen. No display: the observers are the test's own.
#include "observers/cell_observers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using TKept = CellObservers::TKept;

// Notes in a log of the test's every call it gets and its own end.
class Noting : public CellObserver {
public:
    Noting(std::string name, std::vector<std::string>& log, int64_t kib = 0, bool searching = false)
        : m_name(std::move(name)), m_log(log), m_kib(kib), m_searching(searching) {}
    ~Noting() override { m_log.push_back("end " + m_name); }
    void StretchStarts() override { m_log.push_back("start " + m_name); }
    void StretchEnds(CellResult& cell) override {
        m_log.push_back("end of stretch " + m_name);
        cell.obscured = true;
    }
    void AddFigures(const MeasuredStretch& stretch, CellResult& cell) override {
        m_log.push_back("figures " + m_name);
        // The figures of the one cell, and of the stretch the driver gave.
        cell.rate += stretch.frames;
    }
    int64_t ResidentKib() const override { return m_kib; }
    bool Searching() const override { return m_searching; }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    int64_t m_kib;
    bool m_searching;
};

struct Observers : ::testing::Test {
    std::vector<std::string> log;
    CellObservers observers; // ends before the log its observers note their ends in
    void Add(TKept kept, const std::string& name, int64_t kib = 0, bool searching = false) {
        observers.Add(kept, std::make_unique<Noting>(name, log, kib, searching));
    }
    // As a sweep with a viewer, a link, a client's screen and an output holds them.
    void AddAsASweep() {
        Add(TKept::ForSweep, "viewer");
        Add(TKept::ToNextSetUp, "client");
        Add(TKept::ToStretchEnd, "present");
        Add(TKept::ForSweep, "link");
        Add(TKept::ToNextSetUp, "output");
        Add(TKept::ToStretchEnd, "compositor");
    }
};

TEST_F(Observers, AreAskedShortestKeptFirstEachListInTheOrderAdded) {
    AddAsASweep();

    observers.StretchStarts();
    EXPECT_EQ(log, (std::vector<std::string>{"start present", "start compositor", "start client",
                                             "start output", "start viewer", "start link"}));
    log.clear();
    CellResult cell;
    observers.StretchEnds(cell);
    EXPECT_EQ(cell.obscured, std::optional(true));
    EXPECT_EQ(log.size(), 6u);
    EXPECT_EQ(log.front(), "end of stretch present");
    EXPECT_EQ(log.back(), "end of stretch link");
    log.clear();
    MeasuredStretch stretch;
    stretch.frames = 10;
    observers.AddFigures(stretch, cell);
    EXPECT_EQ(log,
              (std::vector<std::string>{"figures present", "figures compositor", "figures client",
                                        "figures output", "figures viewer", "figures link"}));
    EXPECT_EQ(cell.rate, 60); // each added its figures once
}

TEST_F(Observers, DroppedAreThoseKeptSoLongInTheOrderAdded) {
    AddAsASweep();
    observers.Drop(TKept::ToStretchEnd);
    EXPECT_EQ(log, (std::vector<std::string>{"end present", "end compositor"}));
    log.clear();
    observers.StretchStarts();
    EXPECT_EQ(log, (std::vector<std::string>{"start client", "start output", "start viewer",
                                             "start link"}));
    log.clear();
    observers.Drop(TKept::ToNextSetUp);
    EXPECT_EQ(log, (std::vector<std::string>{"end client", "end output"}));
    log.clear();
    observers.StretchStarts();
    EXPECT_EQ(log, (std::vector<std::string>{"start viewer", "start link"}));
}

TEST_F(Observers, MemoryIsEveryOnesAndTheSearchAnyOnes) {
    EXPECT_EQ(observers.ResidentKib(), 0);
    EXPECT_FALSE(observers.Searching());
    Add(TKept::ForSweep, "viewer", 300);
    Add(TKept::ToNextSetUp, "visibility");
    Add(TKept::ToStretchEnd, "present", 20);
    EXPECT_EQ(observers.ResidentKib(), 320);
    EXPECT_FALSE(observers.Searching());
    Add(TKept::ToNextSetUp, "output", 4, true);
    EXPECT_EQ(observers.ResidentKib(), 324);
    EXPECT_TRUE(observers.Searching());
    observers.Drop(TKept::ToNextSetUp);
    EXPECT_EQ(observers.ResidentKib(), 320);
    EXPECT_FALSE(observers.Searching());
}

TEST_F(Observers, OneNotMadeIsNone) {
    observers.Add(TKept::ToNextSetUp, nullptr);
    observers.StretchStarts();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(observers.ResidentKib(), 0);
}

} // namespace
