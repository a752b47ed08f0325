#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>

#include "channel_graphs.h"
#include "graph_view.h"

namespace {

struct GraphBox {
    void (*paint)(const Channel&, QPainter&, GuiSize);
    GuiSize size;
    GraphKind kind;
};

// One pedal's four boxes as the main window lays them out.
const GraphBox kPedalBoxes[] = {
    {paintDeadZone, {376, 27}, GraphKind::DeadZone},
    {paintInput, {200, 25}, GraphKind::Input},
    {paintAdjustment, {210, 209}, GraphKind::Adjustment},
    {paintOutput, {29, 199}, GraphKind::Output},
};

Channel livePedal(int index, CALCTYPE kind) {
    Channel c(index);
    c.CalcType = kind;
    c.Exponent = kExponentZero + 10000;
    c.OnePointOffset = 300;
    c.OnePointValue = 700;
    c.selected = 4;
    c.DeadZoneMin = 500;
    c.DeadZoneMax = 500;
    c.ChannelValue = 40000;
    c.ChannelValueDeadZone = 30000;
    c.ChannelValueCalculated = 25000;
    return c;
}

// One white image per box of a unit, in the order pedal by pedal, box by box.
std::vector<QImage> unitSurfaces() {
    std::vector<QImage> surfaces;
    for (int pedal = 0; pedal < 3; ++pedal) {
        for (const GraphBox& box : kPedalBoxes) {
            surfaces.emplace_back(box.size.X, box.size.Y, QImage::Format_ARGB32_Premultiplied);
            surfaces.back().fill(Qt::white);
        }
    }
    return surfaces;
}

const char* const kKindNames[] = {"linear", "exponential", "one point", "multi point"};

double percentile99(const std::vector<double>& samples) {
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<size_t>(std::ceil(0.99 * sorted.size()));
    return sorted[std::max<size_t>(rank, 1) - 1];
}

// One run per curve kind, many short repetitions, median and p99.
void perCurveKind(benchmark::internal::Benchmark* b) {
    b->ArgName("CalcType")
        ->DenseRange(Linear, MultiPoint)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.05)
        ->Repetitions(50)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("p99", percentile99);
}

// A repaint of a whole unit: three pedals, four boxes each, every box with its own painter as a
// widget's paint event would have.
void BM_PaintAllGraphsOfOneUnit(benchmark::State& state) {
    const auto kind = static_cast<CALCTYPE>(state.range(0));
    const Channel pedals[] = {livePedal(0, kind), livePedal(1, kind), livePedal(2, kind)};
    std::vector<QImage> surfaces = unitSurfaces();
    for (auto _ : state) {
        auto surface = surfaces.begin();
        for (const Channel& pedal : pedals) {
            for (const GraphBox& box : kPedalBoxes) {
                QPainter painter(&*surface++);
                box.paint(pedal, painter, box.size);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(kKindNames[state.range(0)]);
}
BENCHMARK(BM_PaintAllGraphsOfOneUnit)->Apply(perCurveKind);

// The same repaint as the window does it after a values report: through the graph views, whose
// plot images hold what the settings draw, with every reading moved by a few pixels so that every
// box is painted again. Before each paint the view is asked whether it changes, as the window asks.
void BM_RepaintAllGraphsAfterAValuesReport(benchmark::State& state) {
    const auto kind = static_cast<CALCTYPE>(state.range(0));
    Channel pedals[] = {livePedal(0, kind), livePedal(1, kind), livePedal(2, kind)};
    std::vector<QImage> surfaces = unitSurfaces();
    std::vector<GraphView> views;
    for (int pedal = 0; pedal < 3; ++pedal) {
        for (const GraphBox& box : kPedalBoxes) {
            views.emplace_back(box.kind);
        }
    }
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 2;
        auto surface = surfaces.begin();
        auto view = views.begin();
        for (Channel& pedal : pedals) {
            pedal.ChannelValue = 40000 + step * 2000;
            pedal.ChannelValueDeadZone = 30000 + step * 2000;
            pedal.ChannelValueCalculated = 25000 + step * 2000;
            for (const GraphBox& box : kPedalBoxes) {
                if (view->changes(pedal, box.size)) {
                    QPainter painter(&*surface);
                    view->paint(pedal, painter, box.size, Qt::white);
                }
                ++surface;
                ++view;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(kKindNames[state.range(0)]);
}
BENCHMARK(BM_RepaintAllGraphsAfterAValuesReport)->Apply(perCurveKind);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);  // the dead-zone text needs fonts
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
