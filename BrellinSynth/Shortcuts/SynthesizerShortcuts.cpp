// SynthesizerBase's graph-building shortcuts make bus generators, so they live
// here, above both the node tree and the generator families, rather than
// making the tree depend on every family it may one day offer a shortcut for.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Generators/Arrays/GeneratorArray.h"
#include "BrellinSynth/Generators/Bus/In.h"
#include "BrellinSynth/Generators/Bus/Out.h"
#include "BrellinSynth/Generators/Bus/ReplaceOut.h"

#include <utility>

namespace brellin {

void SynthesizerBase::output(ValidBus bus, ValidGeneratorInput source) { (void)Out::Audio::make(bus, std::move(source)); }

void SynthesizerBase::output(std::int64_t firstBus, std::int64_t endBus, ValidGeneratorInput source) {
    for (std::int64_t bus = firstBus; bus < endBus; ++bus) (void)Out::Audio::make(ValidBus(bus), source);
}

void SynthesizerBase::controlOutput(ValidBus bus, ValidGeneratorInput source) {
    (void)Out::Control::make(bus, std::move(source));
}

void SynthesizerBase::replaceOutput(ValidBus bus, ValidGeneratorInput source) {
    (void)ReplaceOut::Audio::make(bus, std::move(source));
}

std::shared_ptr<Generator> SynthesizerBase::input(ValidBus bus) { return std::make_shared<In::Audio>(bus); }

std::shared_ptr<Generator> SynthesizerBase::controlInput(ValidBus bus) { return std::make_shared<In::Control>(bus); }

std::shared_ptr<GeneratorArray> SynthesizerBase::input(std::int64_t bus, std::int64_t channels) {
    return In::audioChannels(bus, channels);
}

}  // namespace brellin
