#pragma once
// Checks that tests of tamrix-sweep as a process share: what a watcher past the X
// server (a viewer, a client's screen, an output) saw of a cell, and a refusal.
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

// cell[part] of a cell that drew frames: frames read there, each shown by one update at
// most, no more than the X server drew, with a latency.
inline void ExpectSeenAsDrawn(const nlohmann::json& cell, const char* part, const char* updates) {
    const nlohmann::json& seen = cell[part];
    ASSERT_TRUE(seen.is_object()) << cell.dump();
    for (const char* key : {updates, "shown_per_s", "torn_per_s"})
        ASSERT_TRUE(seen[key].is_number()) << key << ": " << seen.dump();
    EXPECT_GT(seen["shown_per_s"].get<double>(), 0);
    EXPECT_LE(seen["shown_per_s"].get<double>() + seen["torn_per_s"].get<double>(),
              seen[updates].get<double>());
    EXPECT_LE(seen["shown_per_s"].get<double>(), cell["drawn_per_s"].get<double>() + 1);
    ASSERT_TRUE(seen["latency_ms"]["median"].is_number()) << seen.dump();
    EXPECT_GT(seen["latency_ms"]["median"].get<double>(), 0);
    EXPECT_GE(seen["latency_ms"]["p99"].get<double>(), seen["latency_ms"]["median"].get<double>());
}

// cell[part] of a cell that presented nothing: nothing new shown.
inline void ExpectNothingNewSeen(const nlohmann::json& cell, const char* part) {
    const nlohmann::json& seen = cell[part];
    ASSERT_TRUE(seen.is_object()) << cell.dump();
    ASSERT_TRUE(seen["shown_per_s"].is_number()) << seen.dump();
    EXPECT_EQ(seen["shown_per_s"].get<double>(), 0);
    EXPECT_TRUE(seen["latency_ms"]["median"].is_null());
}

// The sweep given argv (in environment, or this process's) ends with status 2 and one
// line of its own that mentions mentions, and writes nothing into folder.
inline void ExpectRefused(const std::vector<std::string>& argv, const std::string& mentions,
                          const TempFolder& folder, int deadlineMs,
                          const std::vector<std::string>& environment =
                              Environment([](const std::string&) { return true; })) {
    Child sweep(argv, environment);
    EXPECT_EQ(sweep.Wait(deadlineMs), 2) << argv.back();
    const std::string errors = sweep.Errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.rfind("tamrix-sweep: ", 0), 0u) << errors;
    EXPECT_NE(errors.find(mentions), std::string::npos) << errors;
    EXPECT_EQ(folder.Files(), std::vector<std::string>{}) << argv.back();
}
