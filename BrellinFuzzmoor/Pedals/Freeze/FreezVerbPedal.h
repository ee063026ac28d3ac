#pragma once
// "FreezVerb": press Freeze and the ringing chord holds, at its pitch, for as
// long as the player wants, with a reverb wash fading in over the dry signal;
// Release fades the wash out over Rise and lets the held spectrum go once it
// is faded.
//
// Each side the pedal writes holds its own spectral freeze (a mono kind on a
// stereo lane builds its graph once per side): the pedal keeps those of its
// current build and every press, release and reset reaches all of them.
// Engine stops, rig changes and every build bring it back to live at once.
// Its footswitch, its MIDI transport and its delayed release all run on the
// main thread; the render sees them through the freezes' atomics and the
// `frozen` node.
#include "BrellinFuzzmoor/Midi/MIDITransportPedal.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brellin {
class SpectralFreeze;
}

namespace fuzzmoor {

class FreezVerbPedal final : public Pedal, public MIDITransportPedal {
public:
    FreezVerbPedal(int inputBus, int outputBus);
    ~FreezVerbPedal() override;

    /// The wash's room size.
    brellin::UIParam verb{this, "verb", 0.7};
    /// Brightness of the wash: damping 1 - tone.
    brellin::UIParam tone{this, "tone", 0.5};
    /// Seconds the held sound takes to fade in and out.
    brellin::UIParam rise{this, "rise", 0.4};
    /// 1 while frozen: the button's light and the wash's fade.
    brellin::UIParam frozen{this, "frozen", 0.0};

    static constexpr double verbMix = 1.0;
    static constexpr int stereoSpread = 23;
    static constexpr PedalRange unitRange{0.0, 1.0};
    static constexpr PedalRange riseRange{0.02, 4.0};
    static constexpr int fftSize = 2048;
    static constexpr int hopSize = 512;
    /// The delayed release never comes sooner than this after the press.
    static constexpr double shortestReleaseDelay = 0.05;

    std::string summary() const override;
    bool showsMixControl() const override { return false; }
    /// "Verb", "Tone", "Rise".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "Freeze", reading "Release" while frozen; its action and label hold the pedal weakly.
    std::vector<PedalButton> effectButtons() const override;
    void engineDidStop() override { releaseNow(); }
    void rigWillTeardown() override { releaseNow(); }
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    std::string midiTransportName() const override { return "Freeze"; }
    void toggleMIDITransport() override { toggleFreeze(); }

    /// The footswitch. Freezing asks every side's freeze for the next frame
    /// and opens the fade; releasing closes the fade at once and lets the
    /// freezes go after max(Rise, 0.05 s), unless a press, a reset or a
    /// build comes first.
    void toggleFreeze();

    bool isFrozen() const { return _isFrozen; }
    /// The freezes of the current build, one per side written.
    const std::vector<std::shared_ptr<brellin::SpectralFreeze>>& freezeProcessors() const { return _freezes; }

protected:
    void willBuildGraph() override;

private:
    /// Every freeze let go at once, the pedal live, any pending release void.
    void releaseNow();

    std::vector<std::shared_ptr<brellin::SpectralFreeze>> _freezes;
    bool _isFrozen = false;
    std::uint64_t _releaseGeneration = 0;
};

}  // namespace fuzzmoor
