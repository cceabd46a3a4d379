#pragma once
// Timing a command the benches run as a child: wall time and the CPU time of its children.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "RunProcess.h"

namespace qs::bench {

struct CommandTiming {
    double wall = 0, cpu = 0;  // seconds
};

// One run; a failing command ends the bench with its standard error.
inline CommandTiming TimeCommand(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = ChildrenCpuMs();
    const auto r = qs::test::RunProcess(args);
    if (r.status != 0) {
        std::fprintf(stderr, "%s failed: %s\n", args[0].c_str(), r.err.c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            (ChildrenCpuMs() - cpuBefore) / 1000};
}

// The medians of wall and CPU time over `runs` runs.
inline CommandTiming MedianCommandTiming(const std::vector<std::string>& args, int runs) {
    std::vector<double> walls, cpus;
    for (int i = 0; i < runs; ++i) {
        const CommandTiming t = TimeCommand(args);
        walls.push_back(t.wall);
        cpus.push_back(t.cpu);
    }
    return {Median(walls), Median(cpus)};
}

}  // namespace qs::bench
