#pragma once
// Google Benchmark's console table, then the program's own ratios: keeps, per
// benchmark (its function name, plus "/" and its arguments when it has any),
// the times of its median, or of its single run when there are no
// repetitions, in nanoseconds whatever unit the table shows, and hands them to
// the program's summary once everything has run.
//
//   int main(int argc, char** argv) {
//       return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
//           r.printRatio("WhiteNoise.Audio / xorshift loop", "BM_WhiteNoiseAudio", "BM_XorshiftLoop", "at most 1.3");
//       });
//   }
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace brellin::bench {

class MedianReporter final : public benchmark::ConsoleReporter {
public:
    using Summary = std::function<void(const MedianReporter&)>;

    explicit MedianReporter(Summary summary) : _summary(std::move(summary)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            if (!median && _medians.count(name) != 0) continue;
            const double toNanoseconds = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            _cpu[name] = run.GetAdjustedCPUTime() * toNanoseconds;
            _real[name] = run.GetAdjustedRealTime() * toNanoseconds;
            if (median) _medians.insert(name);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (_summary) _summary(*this);
    }

    /// CPU and real time per iteration, in nanoseconds, of a benchmark that ran.
    std::optional<double> cpu(const std::string& name) const { return find(_cpu, name); }
    std::optional<double> real(const std::string& name) const { return find(_real, name); }

    /// "label: ratio (aim: ...)" of the two CPU times, when both ran.
    void printRatio(const char* label, const std::string& over, const std::string& under,
                    const char* aim = nullptr) const {
        const std::optional<double> a = cpu(over);
        const std::optional<double> b = cpu(under);
        if (!a || !b || *b <= 0.0) return;
        if (aim != nullptr)
            std::printf("%s: %.3f (aim: %s)\n", label, *a / *b, aim);
        else
            std::printf("%s: %.3f\n", label, *a / *b);
    }

private:
    static std::optional<double> find(const std::map<std::string, double>& times, const std::string& name) {
        const auto it = times.find(name);
        if (it == times.end()) return std::nullopt;
        return it->second;
    }

    Summary _summary;
    std::map<std::string, double> _cpu;
    std::map<std::string, double> _real;
    std::set<std::string> _medians;
};

/// Runs the benchmarks the command line selects, then the summary.
inline int runWithSummary(int argc, char** argv, MedianReporter::Summary summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter(std::move(summary));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace brellin::bench
