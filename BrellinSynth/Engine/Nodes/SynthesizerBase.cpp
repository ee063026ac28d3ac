/*
 * Carries a synthesizer's graph from the control side to the render. A rebuild empties the
 * control-side roots, lets build() register new ones, then refreshes the parameter table and the
 * list of live values. makeRenderGraph() copies roots and live values into a separate object, and
 * installRenderGraph() swaps that object in on the render side, where evaluate() pulls its roots.
 * The build must therefore come before the copy, and the copy before the install.
 */
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"

#include "BrellinSynth/Graph/DoneActionWatchable.h"
#include "BrellinSynth/Graph/Generator.h"
#include "BrellinSynth/Binding/OfflineEngineMarker.h"
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Engine/Parameters/ParameterUpdateError.h"
#include "BrellinSynth/Engine/Nodes/BuildingReference.h"
#include "BrellinSynth/Engine/Nodes/NodeHost.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace brellin {
// Runs inside the ParameterMember constructor, before the derived member exists, so it stores just
// the address; the virtual projectedAsValidInput() is not called until registerLiveParameters().
void registerParameterMember(SynthesizerBase& owner, ParameterMember& member) {
    owner._parameterMembers.push_back(&member);
}

std::string unqualifiedTypeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const std::string full = status == 0 && demangled != nullptr ? demangled : type.name();
    // The pointer may be null when demangling failed, which free() accepts; `full` already holds
    // its own copy.
    std::free(demangled);
    // Keep what lies outside template arguments, then cut at its last "::".
    std::string outer;
    int depth = 0;
    for (char c : full) {
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (depth == 0) {
            outer += c;
        }
    }
    // For a::Box<b::Item> the loop keeps a::Box, the last "::" is at index 1, and the text from
    // index 3 on is Box. With the arguments gone, a "::" inside them cannot be taken for the cut.
    const std::size_t cut = outer.rfind("::");
    return cut == std::string::npos ? outer : outer.substr(cut + 2);
}

SynthesizerBase::SynthesizerBase() = default;
SynthesizerBase::~SynthesizerBase() = default;

void SynthesizerBase::rebuildGraph() {
    const std::uint64_t bound = boundEngineSerial();
    const std::uint64_t controlled = OfflineEngineMarker::controlledEngineSerial();
    platform::precondition(platform::isMainThread() || (controlled != 0 && (bound == 0 || bound == controlled)),
                           "BrellinSynth/SynthesizerBase: rebuildGraph() must run on the main thread");
    // Without this the roots of the earlier build would be handed on along with the new ones; an
    // installed graph holds its own references and is not affected.
    _outputGenerators.clear();
    {
        BuildingReference building(*this);
        build();
    }
    registerLiveParameters();
}

void SynthesizerBase::registerLiveParameters() {
    // Members come in construction order, base class first, so a derived
    // class's member replaces a base-class member of the same name.
    for (ParameterMember* member : _parameterMembers) _parameterTable.set(member->registeredName(), member->projectedAsValidInput());
    // Every live value of the table is primed when the render installs the
    // graph; the table is never emptied, so names of earlier builds stay.
    _liveValues.clear();
    for (const std::string& name : _parameterTable.names())
        if (LiveParameterValue* value = _parameterTable.liveValue(name)) _liveValues.push_back(value);
}

void SynthesizerBase::evaluate(const SynthGraph& graph, int count) {
    // Until a graph is installed the count is 0 and nothing is pulled.
    Generator* const* roots = _renderRoots;
    for (int i = 0; i < _renderRootCount; ++i) (void)roots[i]->calculatedSamples(graph, count);
}

void SynthesizerBase::addOutputGenerator(std::shared_ptr<Generator> generator) {
    _outputGenerators.push_back(std::move(generator));
}

void SynthesizerBase::autoFreeOnDone(std::shared_ptr<DoneActionWatchable> probe) { _autoFreeProbe = std::move(probe); }

void SynthesizerBase::updateParameter(std::string_view name, double value) {
    LiveParameterValue* live = _parameterTable.liveValue(name);
    if (live == nullptr) throw ParameterUpdateError::keyNotFound(std::string(name));
    live->writeAtomicValue(value);
}

bool SynthesizerBase::setSource(ParameterNode& node, std::shared_ptr<Generator> source, std::uint16_t crossfadeBlocks) {
    return node.setSource(std::move(source), crossfadeBlocks);
}

void SynthesizerBase::debugTap(const SynthGraph& graph, int count, const std::vector<std::shared_ptr<Generator>>& outputs) {
    (void)graph;
    (void)count;
    (void)outputs;
}

void SynthesizerBase::bind(const NodeHost& engine) {
    _engineBinding.bind(engine);
    // Reached only when the bind did not throw, so a refused bind keeps the old block size too.
    _boundBlockSize = engine.blockSize();
}

bool SynthesizerBase::unbind(std::uint64_t engineSerial) { return _engineBinding.unbind(engineSerial); }

std::shared_ptr<SynthesizerRenderGraph> SynthesizerBase::makeRenderGraph() const {
    auto graph = std::make_shared<SynthesizerRenderGraph>();
    graph->roots = _outputGenerators;
    graph->rootPointers.reserve(_outputGenerators.size());
    for (const auto& root : _outputGenerators) graph->rootPointers.push_back(root.get());
    graph->liveValues = _liveValues;
    return graph;
}

void SynthesizerBase::installRenderGraph(std::shared_ptr<SynthesizerRenderGraph>& graph) noexcept {
    if (graph == nullptr) return;
    for (LiveParameterValue* value : graph->liveValues) value->primeRampOrigin();
    // The swap leaves the old graph in the caller's pointer, so its generators are not destroyed
    // here on the render thread.
    _renderGraph.swap(graph);
    // The roots the render pulls, as plain pointers: the installed graph owns them.
    const std::vector<Generator*>& roots = _renderGraph->rootPointers;
    const int count = static_cast<int>(roots.size());
    // Up to 4 roots are copied into the object; with 5 the pointer goes to the vector inside
    // _renderGraph, which holds it until the next install.
    if (count <= inlineRootCapacity) {
        std::copy(roots.begin(), roots.end(), _inlineRoots);
        _renderRoots = _inlineRoots;
    } else {
        _renderRoots = roots.data();
    }
    _renderRootCount = count;
}

}  // namespace brellin
