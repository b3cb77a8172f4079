#pragma once
// Shared by the benchmarks: shows Google Benchmark's usual table and keeps each benchmark's mean
// real time, in the benchmark's own unit, under the name it was registered with, for the ratios.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (!run.error_occurred)
                milliseconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    // 0 when the benchmark did not run or failed.
    double Milliseconds(const std::string &name) const
    {
        const auto found = milliseconds_.find(name);
        return found == milliseconds_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> milliseconds_;
};
