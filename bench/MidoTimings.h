#pragma once
// Times python3-mido reading and saving (to memory) one file, as the outside
// peer of the MIDI benchmarks: a subprocess of /usr/bin/python3 (where
// Debian's package installs) that takes its own timings with a clock of
// Python's time module and prints the medians; Python's start-up lies outside
// them. FUZZMOOR_MIDO_TIMINGS sets how many timings it takes of each
// (`defaultCount` unless set).
#include "bench/BenchFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brellin::bench {

/// mido's median nanoseconds to read and to save `bytes`, timed with
/// `timer` ("process_time_ns" for CPU time, "perf_counter_ns" for wall time);
/// absent without mido.
inline std::optional<std::pair<double, double>> midoTimings(const std::vector<std::uint8_t>& bytes,
                                                            const char* program, const char* timer, int defaultCount) {
    if (std::system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) return std::nullopt;
    const char* timings = std::getenv("FUZZMOOR_MIDO_TIMINGS");
    const int count = timings != nullptr ? std::max(1, std::atoi(timings)) : defaultCount;
    const std::string clock = std::string("time.") + timer + "()";
    const std::string script = "import io, sys, time, statistics, mido\n"
                               "data = open(sys.argv[1], 'rb').read()\n"
                               "n = int(sys.argv[2])\n"
                               "reads, saves = [], []\n"
                               "for _ in range(n):\n"
                               "    t = " + clock + "; f = mido.MidiFile(file=io.BytesIO(data)); reads.append(" +
                               clock + " - t)\n"
                               "    t = " + clock + "; f.save(file=io.BytesIO()); saves.append(" + clock + " - t)\n"
                               "print(statistics.median(reads), statistics.median(saves))\n";
    BenchFolder folder(program);
    {
        std::ofstream(folder.file("bench.mid"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::ofstream(folder.file("bench.py")) << script;
    }
    const std::string command = "/usr/bin/python3 " + folder.file("bench.py").string() + " " +
                                folder.file("bench.mid").string() + " " + std::to_string(count);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    double read = 0, save = 0;
    const int got = std::fscanf(pipe, "%lf %lf", &read, &save);
    ::pclose(pipe);
    if (got != 2) return std::nullopt;
    return std::pair{read, save};
}

}  // namespace brellin::bench
