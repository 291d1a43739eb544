// End-to-end tests of the echo itself: the built LV2 bundle, run by our host at 48 kHz,
// through the cases every format shares (tests/support/EchoCases.h): head timing, head
// level, the tone filters' response to an impulse, the feedback, host tempo, MIDI pitch,
// bypass and saved state.

#include "EchoCases.h"
#include "Lv2Host.h"

namespace
{
// The bundle in our liblilv host: parameters by patch:Set, MIDI and time:Position in the
// atom input, state through LV2 state in its plain text form and back.
class Lv2Echo final : public echocases::EchoHost
{
public:
    void setParameter (const char* id, float value, int64_t frame) override { plugin.setParameter (id, value, frame); }
    void sendMidi (std::initializer_list<uint8_t> bytes, int64_t frame) override { plugin.sendMidi (bytes, frame); }
    void setTempo (double bpm, int64_t frame) override { plugin.setTempo (bpm, frame); }

    echoref::Channels run (const echoref::Channels& input, size_t length) override
    {
        return plugin.run (input, (int64_t) length);
    }

    std::string saveState() override { return plugin.saveState().toString(); }
    void restoreState (const std::string& state) override { plugin.restoreState (lv2host::State::fromString (state)); }

private:
    lv2host::Plugin plugin { VANTRELLE_LV2_BUNDLE, VANTRELLE_LV2_URI, echoref::sampleRate, echoref::blockSize };
};

const bool registered = echocases::registerCases ("Lv2Echo", [] { return std::make_unique<Lv2Echo>(); });
} // namespace
