#pragma once
// Sweeps of several X servers side by side: a table with a row per server and update
// mode at the highest rate (and, for a sweep counted at its own VNC viewer, a row per mode
// of the frames shown there and their latency from the tick), and a plot of the frames
// each server drew per second in "Client Forced" against the rate, over the latency of
// each server at the highest rate.
#include "figures/results.h"

#include <string>
#include <vector>

struct ServerReport {
    std::string server; // its label
    SweepReport report;
};

std::string ServersTable(const std::vector<ServerReport>& servers);
// Raises std::runtime_error when the file cannot be written.
void DrawServersPlot(const std::vector<ServerReport>& servers, const std::string& path);
