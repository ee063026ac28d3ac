// What the flow layout costs each time its parent lays it out: one
// FlowLayout::setGeometry over 16 and 64 children of fixed size (each child
// measured afresh, as the layout keeps nothing between requests, then the
// rows broken and every child placed), against the least the same placement
// needs: the children's size hints read, flowRows, and a plain loop of
// setGeometry calls. Both place the same widgets at the same width, which
// alternates between two widths so every call really moves the children.
// Aim: at most 1.5 times the plain loop.
//
// Run with repetitions and interleaving for the summary's ranges:
//   FlowLayoutBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinFuzzmoorUI/BoardComponents/FlowLayout.h"
#include "BrellinFuzzmoorUI/BoardComponents/FlowRows.h"
#include "bench/MedianReporter.h"
#include "bench/OffscreenApplication.h"

#include <QWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int spacing = 16;
constexpr int widths[2] = {900, 1300};

/// `count` children of face-like sizes (three widths, two heights) in a parent of their own.
struct Children {
    explicit Children(int count) {
        brellin::bench::offscreenApplication("FlowLayoutBench");
        parent = std::make_unique<QWidget>();
        for (int i = 0; i < count; ++i) {
            auto* child = new QWidget(parent.get());
            child->setFixedSize(200 + 60 * (i % 3), 240 + 150 * (i % 2));
            children.push_back(child);
        }
    }
    std::unique_ptr<QWidget> parent;
    std::vector<QWidget*> children;
};

void BM_FlowLayoutSetGeometry(benchmark::State& state) {
    Children made(static_cast<int>(state.range(0)));
    auto* layout = new fuzzmoor::ui::FlowLayout(spacing, spacing);
    for (QWidget* child : made.children) layout->addWidget(child);
    made.parent->setLayout(layout);
    int turn = 0;
    for (auto _ : state) {
        layout->setGeometry(QRect(0, 0, widths[turn++ & 1], 4000));
        benchmark::DoNotOptimize(made.children.back()->geometry());
    }
}
BENCHMARK(BM_FlowLayoutSetGeometry)->Arg(16)->Arg(64);

void BM_PlainPlacement(benchmark::State& state) {
    Children made(static_cast<int>(state.range(0)));
    std::vector<fuzzmoor::ui::FlowSize> sizes(made.children.size());
    int turn = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < made.children.size(); ++i) {
            const QSize hint = made.children[i]->sizeHint().expandedTo(made.children[i]->minimumSize());
            sizes[i] = {double(hint.width()), double(hint.height())};
        }
        const auto rows = fuzzmoor::ui::flowRows(sizes, widths[turn++ & 1], spacing);
        int y = 0;
        for (const auto& row : rows) {
            int x = 0;
            for (const auto& item : row.items) {
                made.children[static_cast<std::size_t>(item.index)]->setGeometry(
                    x, y, int(item.size.width), int(item.size.height));
                x += int(item.size.width) + spacing;
            }
            y += int(row.height) + spacing;
        }
        benchmark::DoNotOptimize(made.children.back()->geometry());
    }
}
BENCHMARK(BM_PlainPlacement)->Arg(16)->Arg(64);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("Flow layout, 16 children / plain placement", "BM_FlowLayoutSetGeometry/16",
                              "BM_PlainPlacement/16", "at most 1.5");
        r.printRatioWithRange("Flow layout, 64 children / plain placement", "BM_FlowLayoutSetGeometry/64",
                              "BM_PlainPlacement/64", "at most 1.5");
    });
}
