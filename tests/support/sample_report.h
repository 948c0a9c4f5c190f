#pragma once
// A report of a made-up machine, with no cells yet, for the tests of the report's formats.
#include "figures/results.h"

inline SweepReport ReportOfSomeMachine() {
    SweepReport r;
    r.version = "1.0.0";
    r.started = "2026-12-16T10:00:00Z";
    r.complete = true;
    r.policy = "Slow";
    r.settings = RunSettings{5, 1, 469, 292};
    r.machine = {"Some CPU",     2,         "Linux 6.1", "The X.Org Foundation 12101007",
                 "1280x1024x24", "2.24.33", "Xvfb"};
    return r;
}
