#pragma once
// "TunedVerb": press Capture and the spectrum of that moment becomes a filter
// through which the live playing pours into a very large room, panned in the
// stereo field; press it again (Live) and the room's input closes at once.
//
// An analysis-only chain on the input keeps the latest spectrum; a second
// chain on the input scales every bin by that spectrum's shape (a cross map),
// and a capture holds the shape. Before the first capture the wet sides are
// silent. Engine stops, rig changes and every build bring it back to live.
#include "BrellinFuzzmoor/Midi/MIDITransportPedal.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"

#include <memory>
#include <string>
#include <vector>

namespace brellin {
class SpectralCrossMap;
}

namespace fuzzmoor {

class TunedVerbPedal final : public Pedal, public MIDITransportPedal {
public:
    TunedVerbPedal(int inputBus, int outputBus);
    ~TunedVerbPedal() override;

    /// Seconds the room takes to fall 60 dB; follows the tempo when synced.
    brellin::UIParam time{this, "time", 6.0};
    brellin::UIParam damp{this, "damp", 0.5};
    /// -1 left ... 1 right.
    brellin::UIParam pan{this, "pan", 0.0};
    /// 1 while a spectrum is held: the button's light and the room's input gate.
    brellin::UIParam captured{this, "captured", 0.0};

    /// Metres.
    static constexpr double roomSize = 120.0;
    static constexpr double crossMapMode = 1.0;
    static constexpr double verbDryLevel = 0.0;
    static constexpr PedalRange timeRange{0.5, 12.0};
    static constexpr PedalRange dampRange{0.0, 1.0};
    static constexpr PedalRange panRange{-1.0, 1.0};
    static constexpr int fftSize = 4096;
    static constexpr int hopSize = 1024;

    std::string summary() const override;
    PedalChannelKind channelKind() const override { return PedalChannelKind::widener; }
    /// "Time", "Damp", "Pan".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "Capture", reading "Live" while a spectrum is held; its action and
    /// label hold the pedal weakly.
    std::vector<PedalButton> effectButtons() const override;
    /// "time", over its knob's range.
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;
    void engineDidStop() override { releaseNow(); }
    void rigWillTeardown() override { releaseNow(); }
    StereoSignal wideEffect(const brellin::ValidGeneratorInput& input) override;

    std::string midiTransportName() const override { return "Capture"; }
    void toggleMIDITransport() override { toggleCapture(); }

    /// The footswitch: hold the shape of the latest analysed spectrum and open
    /// the room, or let the shape follow the input again and close the room.
    void toggleCapture();

    bool isCaptured() const { return _isCaptured; }
    /// The cross map of the current build; none before one.
    const std::shared_ptr<brellin::SpectralCrossMap>& crossMap() const { return _crossMap; }

protected:
    void willBuildGraph() override;

private:
    void releaseNow();

    std::shared_ptr<brellin::SpectralCrossMap> _crossMap;
    bool _isCaptured = false;
};

}  // namespace fuzzmoor
