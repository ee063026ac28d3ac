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

#include <algorithm>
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
            const double toNanoseconds = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (!median && run.run_type != Run::RT_Aggregate) {
                _repetitions[name].push_back(run.GetAdjustedCPUTime() * toNanoseconds);
                _realRepetitions[name].push_back(run.GetAdjustedRealTime() * toNanoseconds);
            }
            if (!median && _medians.count(name) != 0) continue;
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

    /// "label: median ratio (lo to hi over the repetitions, paired in order;
    /// aim: ...)" of two CPU times, for a program run with repetitions.
    void printRatioWithRange(const char* label, const std::string& over, const std::string& under,
                             const char* aim = nullptr) const {
        const std::optional<double> a = cpu(over);
        const std::optional<double> b = cpu(under);
        if (!a || !b || *b <= 0.0) return;
        const auto [low, high] = pairedRange(_repetitions, over, under, *a / *b);
        std::printf("%s: %.3f (%.3f to %.3f)%s%s%s\n", label, *a / *b, low, high, aim != nullptr ? " (aim: " : "",
                    aim != nullptr ? aim : "", aim != nullptr ? ")" : "");
    }

    /// The lowest and highest ratio of two benchmarks' real times over their
    /// repetitions, paired in order; `median` both ways when there were none.
    std::pair<double, double> realRatioRange(const std::string& over, const std::string& under, double median) const {
        return pairedRange(_realRepetitions, over, under, median);
    }

    /// The real time per iteration of each repetition of a benchmark, in the
    /// order they ran; empty when it did not run.
    std::vector<double> realRepetitions(const std::string& name) const {
        const auto it = _realRepetitions.find(name);
        return it == _realRepetitions.end() ? std::vector<double>{} : it->second;
    }
    /// The same of its CPU time.
    std::vector<double> cpuRepetitions(const std::string& name) const {
        const auto it = _repetitions.find(name);
        return it == _repetitions.end() ? std::vector<double>{} : it->second;
    }

private:
    using Repetitions = std::map<std::string, std::vector<double>>;

    static std::pair<double, double> pairedRange(const Repetitions& runs, const std::string& over,
                                                 const std::string& under, double median) {
        double low = median;
        double high = median;
        const auto overRuns = runs.find(over);
        const auto underRuns = runs.find(under);
        if (overRuns == runs.end() || underRuns == runs.end()) return {low, high};
        const std::size_t pairs = std::min(overRuns->second.size(), underRuns->second.size());
        for (std::size_t i = 0; i < pairs; ++i) {
            if (underRuns->second[i] <= 0.0) continue;
            const double ratio = overRuns->second[i] / underRuns->second[i];
            low = std::min(low, ratio);
            high = std::max(high, ratio);
        }
        return {low, high};
    }

    static std::optional<double> find(const std::map<std::string, double>& times, const std::string& name) {
        const auto it = times.find(name);
        if (it == times.end()) return std::nullopt;
        return it->second;
    }

    Summary _summary;
    std::map<std::string, double> _cpu;
    std::map<std::string, double> _real;
    std::set<std::string> _medians;
    Repetitions _repetitions;
    Repetitions _realRepetitions;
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
