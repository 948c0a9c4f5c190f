/*
 * Keeps a count of armed failures for each resource kind; each failing request uses one up.
 */
#include "platform/faults.h"

namespace {
int g_armed[2] = {0, 0};
}

void FailNextRequests(TResourceFault fault, int count) { g_armed[int(fault)] = count; }

bool RequestFails(TResourceFault fault) {
    int& armed = g_armed[int(fault)];
    if (armed <= 0)
        return false;
    --armed;
    return true;
}
