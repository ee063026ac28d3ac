#pragma once
// The board's output stage (BoardOutputMaster) written out by hand, for the
// fused references that end on it: the lags stepped once a block and held
// over it, each side's board-bypass and rig-bypass equal-power gains worked
// out once a block, and the crossfaded sides times select x master x rig
// added into outputs 0 and 1. A mono board's one tail feeds both outputs.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinSynth/Generators/Filters/SmootherSupport.h"
#include "BrellinSynth/Generators/Mixing/CrossFade.h"
#include "bench/BenchSupport.h"

namespace brellin::bench {

/// A control-rate lag as a fused loop runs it: one step a block, held over the block.
class BlockLag {
public:
    double step(double target, double factor) {
        const double y = (1.0 - factor) * target + factor * _y;
        _y = smoothing::flushed(y);
        return y;
    }

private:
    double _y = 0.0;
};

/// The per-block factor of a lag of `seconds`.
inline double lagFactor(double seconds) {
    return smoothing::sixtyDecibelFactor(seconds, applicationSampleRate / applicationBlockSize);
}

/// A lag position 0...1 as a crossfade's gains.
inline CrossFadeGains outputStageGainsAt(double position) {
    return CrossFade::Base::gains(position * fuzzmoor::BoardOutputMaster::bipolarSpan -
                                  fuzzmoor::BoardOutputMaster::bipolarOffset);
}

class OutputMasterLoop {
public:
    /// One block: `dry` and the tails in, added into `left` and `right`;
    /// `tailRight` null for a mono board.
    void render(const float* dry, const float* tailLeft, const float* tailRight, float* left, float* right) {
        // The select lag's time is live, so its factor is worked out each block.
        const double select = _select.step(_selectGain, lagFactor(_crossfadeTime));
        const double volume = _volume.step(_rigVolume, _bypassFactor);
        const double mute = _mute.step(_rigMute, _bypassFactor);
        const double gain = select * _masterGain * (volume * ((mute - 1.0) * -1.0));
        if (tailRight == nullptr) {
            const Side s = side(0);
            for (int i = 0; i < applicationBlockSize; ++i) {
                const float y = static_cast<float>(s.apply(dry[i], tailLeft[i]) * gain);
                left[i] += y;
                right[i] += y;
            }
            return;
        }
        const float* tails[2] = {tailLeft, tailRight};
        float* outs[2] = {left, right};
        for (int k = 0; k < 2; ++k) {
            const Side s = side(k);
            for (int i = 0; i < applicationBlockSize; ++i)
                outs[k][i] += static_cast<float>(s.apply(dry[i], tails[k][i]) * gain);
        }
    }

    /// The master gain, 0.8 as the stage starts.
    void setMasterGain(double gain) { _masterGain = opaque(gain); }

private:
    struct Side {
        CrossFadeGains board;
        CrossFadeGains rig;
        double apply(double dry, double tail) const {
            const double processed = board.b * dry + board.a * tail;
            return rig.b * dry + rig.a * processed;
        }
    };

    // Each side has bypass lags of its own, as the node has.
    Side side(int k) {
        return Side{outputStageGainsAt(_boardBypassLag[k].step(_boardBypass, _bypassFactor)),
                    outputStageGainsAt(_rigBypassLag[k].step(_rigBypass, _bypassFactor))};
    }

    // The node's defaults, opaque to the optimiser.
    double _masterGain = opaque(0.8);
    double _selectGain = opaque(1.0);
    double _crossfadeTime = opaque(0.02);
    double _boardBypass = opaque(0.0);
    double _rigBypass = opaque(0.0);
    double _rigVolume = opaque(1.0);
    double _rigMute = opaque(0.0);
    double _bypassFactor = lagFactor(opaque(fuzzmoor::BoardOutputMaster::bypassLagTime));
    BlockLag _select, _volume, _mute;
    BlockLag _boardBypassLag[2], _rigBypassLag[2];
};

}  // namespace brellin::bench
