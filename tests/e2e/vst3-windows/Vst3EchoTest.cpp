// End-to-end tests of the Windows VST3: the freshly built bundle, loaded through JUCE's
// own VST3 hosting as a DAW would, at 48 kHz in blocks of 512. The figures are the ones
// the LV2 end-to-end tests check (tests/e2e/lv2/Lv2EchoTest.cpp), against the same
// reference loop: head timing and level, host tempo, MIDI pitch, bypass, saved state, and
// the editor's life in a host window.

#include <gtest/gtest.h>

#include "EchoReference.h"
#include "MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <stdexcept>

using namespace echoref;

namespace
{
juce::File bundlePath()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (VANTRELLE_VST3_NAME);
}

// JUCE 7's VST3 hosting on Windows takes the module inside the bundle, not the bundle.
juce::File modulePath() { return bundlePath().getChildFile ("Contents/x86_64-win").getChildFile (VANTRELLE_VST3_NAME); }

// The play head the host gives the plug-in: a tempo (or none) and a running position.
struct TestPlayHead final : juce::AudioPlayHead
{
    juce::Optional<double> bpm;
    int64_t position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);
        info.setIsPlaying (true);
        info.setBpm (bpm);
        if (bpm.hasValue())
            info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }
};

// One instance of the plug-in in JUCE's VST3 host. Parameters are found by the product's
// own ids: the VST3 wrapper numbers each parameter by the hash of its id.
class HostedEcho
{
public:
    explicit HostedEcho (int blockSizeIn = blockSize) : block (blockSizeIn)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, modulePath().getFullPathName());
        if (types.size() != 1)
            throw std::runtime_error ("expected one plug-in in " + modulePath().getFullPathName().toStdString()
                                      + ", found " + std::to_string (types.size()));
        description = *types[0];

        juce::String error;
        instance = format.createInstanceFromDescription (description, sampleRate, block, error);
        if (instance == nullptr)
            throw std::runtime_error ("the VST3 did not load: " + error.toStdString());

        instance->setPlayHead (&playHead);
        instance->setRateAndBufferSizeDetails (sampleRate, block);
        instance->prepareToPlay (sampleRate, block);
        buffer.setSize (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), block);

        for (auto* p : instance->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                byVstId[hosted->getParameterID()] = p;
    }

    ~HostedEcho()
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    juce::AudioPluginInstance& plugin() { return *instance; }
    const juce::PluginDescription& type() const { return description; }

    juce::AudioProcessorParameter* parameter (const juce::String& id) const
    {
        const auto vstId = (juce::uint32) id.hashCode() & 0x7fffffffu;
        const auto found = byVstId.find (juce::String (vstId));
        return found == byVstId.end() ? nullptr : found->second;
    }

    // Sets a parameter to a plain value before the block that starts at `frame` (hosts
    // hand parameter changes over at block starts): switches and choices by index, the
    // rest through the plug-in's own text parsing.
    void setParameter (const juce::String& id, float value, int64_t frame)
    {
        auto* p = parameter (id);
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        if (frame % block != 0)
            throw std::runtime_error ("parameter changes go in at block starts");

        const auto steps = p->getNumSteps();
        const bool indexed = p->isDiscrete() && steps > 1 && steps <= 16;
        const float normalised = indexed ? value / (float) (steps - 1) : p->getValueForText (juce::String (value));
        pending.push_back ({ frame, p, normalised });
    }

    void sendMidi (std::initializer_list<juce::uint8> bytes, int64_t frame)
    {
        midiEvents.push_back ({ frame, juce::MidiMessage (bytes.begin(), (int) bytes.size()) });
    }

    void setTempo (double bpm) { playHead.bpm = bpm; }

    // Runs `length` frames: the given channels on the main input (missing ones silent),
    // the stereo main output returned.
    Channels run (const Channels& input, size_t length)
    {
        Channels output (2, std::vector<float> (length));
        juce::MidiBuffer midi;

        for (size_t start = 0; start < length; start += (size_t) block)
        {
            const auto n = (int) std::min ((size_t) block, length - start);
            const auto from = (int64_t) start, to = from + n;

            for (auto& change : pending)
                if (change.frame == from)
                    change.parameter->setValue (change.normalised);

            midi.clear();
            for (auto& [frame, message] : midiEvents)
                if (frame >= from && frame < to)
                    midi.addEvent (message, (int) (frame - from));

            buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            buffer.clear();
            for (int c = 0; c < std::min (2, (int) input.size()); ++c)
                for (int i = 0; i < n; ++i)
                    if (start + (size_t) i < input[(size_t) c].size())
                        buffer.setSample (c, i, input[(size_t) c][start + (size_t) i]);

            playHead.position = position + from;
            instance->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    output[(size_t) c][start + (size_t) i] = buffer.getSample (c, i);
        }
        position += (int64_t) length;
        pending.clear();
        midiEvents.clear();
        return output;
    }

    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        return state;
    }

    void restoreState (const juce::MemoryBlock& state)
    {
        instance->setStateInformation (state.getData(), (int) state.getSize());
    }

private:
    struct Change
    {
        int64_t frame;
        juce::AudioProcessorParameter* parameter;
        float normalised;
    };

    int block;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    TestPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    std::map<juce::String, juce::AudioProcessorParameter*> byVstId;
    std::vector<Change> pending;
    std::vector<std::pair<int64_t, juce::MidiMessage>> midiEvents;
    int64_t position = 0;
};
} // namespace

//==============================================================================
TEST (Vst3Bundle, LoadsAsTheProductWithItsBusesAndParameters)
{
    ASSERT_TRUE (modulePath().existsAsFile()) << modulePath().getFullPathName();

    HostedEcho echo;
    EXPECT_EQ (echo.type().name, "Vantrelle_Echo");
    EXPECT_EQ (echo.type().manufacturerName, "Quorvane");
    EXPECT_EQ (echo.type().pluginFormatName, "VST3");
    EXPECT_FALSE (echo.type().isInstrument);
    EXPECT_EQ (echo.plugin().getMainBusNumInputChannels(), 2);
    EXPECT_EQ (echo.plugin().getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (echo.plugin().acceptsMidi());

    // The product's parameters reached the host under their names (the id mapping the
    // other tests rely on).
    const std::pair<const char*, const char*> names[] { { "RDW", "REV Mix" },
                                                        { "OPMODE", "Play Mode" },
                                                        { "BYPASS", "BYPASS" },
                                                        { "EAH1", "1 Out On" },
                                                        { "GDT", "Delay Time (ms)" } };
    for (auto& [id, name] : names)
    {
        auto* p = echo.parameter (id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_EQ (p->getName (100), name) << id;
    }
}

// Defaults (tempo sync "1/4" without a host tempo: 500 ms), reverb mix 0: head 4 alone.
TEST (Vst3Echo, DefaultImpulseComesBackFromHeadFourEvery24000SamplesDecaying)
{
    HostedEcho echo;
    echo.setParameter ("RDW", 0.0f, 0);

    const size_t at = 4800, length = at + 3 * 24000 + 3000;
    const float amplitude = 0.5f;
    const Channels input { impulseAt (length, at, amplitude) };
    const auto out = echo.run (input, length);

    EchoLoop loop;
    const auto expected = dryPlusWet (input, loop.process (input, length));

    EXPECT_FLOAT_EQ (out[0][at], amplitude);
    EXPECT_EQ (maxAbs (out[0], 0, at), 0.0f);
    EXPECT_EQ (maxAbs (out[0], at + 1, at + 24000), 0.0f) << "nothing may arrive before 24000 samples";

    // The first echo: head level 0.5 x soft clip (0.5) x low-pass c = 0.0863365.
    EXPECT_EQ (peakIndex (out[0], at + 1, at + 30000), at + 24000);
    EXPECT_NEAR (out[0][at + 24000], 0.0863365f, 2e-6f);
    EXPECT_NEAR (out[0][at + 24000], firstEchoSample (amplitude, 0.5f), 2e-6f);
    const float hp = toneCoefficient (80.0f), lp = toneCoefficient (4500.0f);
    const float second = 0.5f * (softClip (amplitude) * lp * (1.0f - lp) + softClip (-amplitude * hp) * lp);
    EXPECT_NEAR (out[0][at + 24001], second, 2e-6f);
    const float ring0 = softClip (amplitude) * lp;
    EXPECT_NEAR (out[0][at + 48000], 0.5f * lp * softClip (0.5f * ring0), 2e-6f);

    EXPECT_LT (maxAbsDifference (out[0], expected[0], 0, length), 2e-6f);
    for (int m = 1; m <= 3; ++m)
    {
        const auto from = at + (size_t) m * 24000 - 2, to = from + 3000;
        EXPECT_NEAR (energy (out[0], from, to) / energy (expected[0], from, to), 1.0, 1e-4) << "repeat " << m;
    }
    report ("first echo sample", out[0][at + 24000]);
    EXPECT_EQ (maxAbs (out[1], 0, length), 0.0f) << "heads at the centre keep the sides apart";
}

// Heads 1 to 3 switched on: spacing 3 gives the ratios 0.25, 0.5, 0.75 and 1 of 500 ms.
TEST (Vst3Echo, FourHeadsTapAtQuarterHalfThreeQuarterAndWhole)
{
    HostedEcho echo;
    echo.setParameter ("RDW", 0.0f, 0);
    for (auto* id : { "EAH1", "EAH2", "EAH3" })
        echo.setParameter (id, 1.0f, 0);

    const size_t at = 4800, length = at + 48000 + 3000;
    const float amplitude = 0.5f;
    const Channels input { impulseAt (length, at, amplitude) };
    const auto out = echo.run (input, length);

    const float first = firstEchoSample (amplitude, 0.5f);
    EXPECT_EQ (maxAbs (out[0], at + 1, at + 6000), 0.0f) << "nothing before the first tap";
    for (size_t tap : { 6000u, 12000u, 18000u, 24000u })
    {
        EXPECT_NEAR (out[0][at + tap], first, 2e-6f) << "tap at " << tap;
        EXPECT_EQ (peakIndex (out[0], at + tap - 100, at + tap + 100), at + tap);
    }

    EchoLoop loop;
    for (int h = 0; h < 4; ++h)
    {
        loop.heads[(size_t) h].output = true;
        loop.heads[(size_t) h].delay = headDelaySamples (500.0f, 0.25f * (float) (h + 1));
    }
    const auto expected = dryPlusWet (input, loop.process (input, length));
    EXPECT_LT (maxAbsDifference (out[0], expected[0], 0, length), 2e-6f);
}

// A host at 90 BPM, told in every block through the play head as VST3 hosts do: one beat
// is 666.667 ms, 32000 samples.
TEST (Vst3Echo, HostTempoOf90BpmMovesTheEchoTo32000Samples)
{
    HostedEcho echo;
    echo.setParameter ("RDW", 0.0f, 0);
    echo.setTempo (90.0);

    const size_t at = 12000, length = at + 2 * 32000 + 3000;
    const float amplitude = 0.5f;
    const Channels input { impulseAt (length, at, amplitude) };
    const auto out = echo.run (input, length);

    EchoLoop loop;
    loop.heads[3].delay = headDelaySamples ((float) (60000.0 / 90.0), 1.0f);
    const auto expected = dryPlusWet (input, loop.process (input, length));

    // The head reads t = 0.0039 samples past 32000, so the cubic reaches one sample early
    // with the weight -t/2 + t^2 - t^3/2 of its newest point.
    const float first = firstEchoSample (amplitude, 0.5f), t = loop.heads[3].delay - 32000.0f;
    EXPECT_EQ (maxAbs (out[0], at + 1, at + 31999), 0.0f) << "no echo at the 120 BPM time of 24000";
    EXPECT_NEAR (out[0][at + 31999], (-0.5f * t + t * t - 0.5f * t * t * t) * first, 1e-6f);
    EXPECT_EQ (peakIndex (out[0], at + 1, at + 40000), at + 32000);
    EXPECT_NEAR (out[0][at + 32000], first, 2e-4f);
    EXPECT_LT (maxAbsDifference (out[0], expected[0], 0, length), 2e-6f);
}

// "MIDI" play mode: note 69 (440 Hz) sets the delay to one period, 109.09 samples; the
// period is measured by fitting the reference loop to the plug-in's answer to an impulse.
TEST (Vst3Echo, MidiModeNote69SetsTheEchoPeriodTo109Point09Samples)
{
    HostedEcho echo;
    echo.setParameter ("RDW", 0.0f, 0);
    echo.setParameter ("OPMODE", 1.0f, 0);
    echo.sendMidi ({ 0x90, 69, 100 }, 0);

    const size_t at = 12000, window = 1500, length = at + window;
    const float amplitude = 0.5f;
    const Channels input { impulseAt (length, at, amplitude) };
    const auto out = echo.run (input, length);

    EXPECT_EQ (maxAbs (out[0], 0, at), 0.0f) << "\"MIDI\" never plucks";
    EXPECT_EQ (maxAbs (out[1], 0, at), 0.0f);

    const float period = headDelaySamples (notePeriodMs (69), 1.0f);
    EXPECT_NEAR (period, 109.0909f, 1e-4f);

    const std::vector<float> measured (out[0].begin() + (long) at, out[0].end());
    const Channels excitation { std::vector<float> (input[0].begin() + (long) at, input[0].end()) };
    const auto mismatch = [&] (float delay) {
        EchoLoop loop;
        loop.heads[3].delay = delay;
        return maxAbsDifference (measured, dryPlusWet (excitation, loop.process (excitation, window))[0], 0, window);
    };

    float best = 0.0f, bestMismatch = 1e9f;
    const auto search = [&] (double from, double to, double step) {
        for (int k = 0; from + k * step <= to; ++k)
            if (const auto d = (float) (from + k * step); mismatch (d) < bestMismatch)
            {
                best = d;
                bestMismatch = mismatch (d);
            }
    };
    search (108.0, 110.2, 0.01);
    search (best - 0.01, best + 0.01, 0.0005);
    report ("fitted echo period (samples)", best);
    EXPECT_NEAR (best, period, 0.001f);
    EXPECT_LT (mismatch (period), 5e-6f);
    EXPECT_GT (mismatch (109.0f), 100.0f * mismatch (period)) << "the fit tells 109.09 from 109";
}

// BYPASS: the input comes back bit for bit at once; switching it on also clears the echo.
TEST (Vst3Echo, BypassReturnsTheInputBitForBitAndClearsTheLoop)
{
    const size_t at = 2400, bypassOn = 10 * blockSize, bypassOff = 30 * blockSize, length = at + 24000 + 4000;
    Channels input { impulseAt (length, at, 0.5f), impulseAt (length, at, 0.5f) };
    const auto burst0 = noise (bypassOff - bypassOn, 7, 1.0f), burst1 = noise (bypassOff - bypassOn, 8, 1.0f);
    std::copy (burst0.begin(), burst0.end(), input[0].begin() + (long) bypassOn);
    std::copy (burst1.begin(), burst1.end(), input[1].begin() + (long) bypassOn);

    HostedEcho echo;
    echo.setParameter ("BYPASS", 1.0f, (int64_t) bypassOn);
    echo.setParameter ("BYPASS", 0.0f, (int64_t) bypassOff);
    const auto out = echo.run (input, length);

    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float> in (input[(size_t) c].begin() + (long) bypassOn,
                                     input[(size_t) c].begin() + (long) bypassOff);
        const std::vector<float> got (out[(size_t) c].begin() + (long) bypassOn,
                                      out[(size_t) c].begin() + (long) bypassOff);
        EXPECT_TRUE (in == got) << "side " << c << ": largest difference " << maxAbsDifference (in, got, 0, in.size());
        EXPECT_EQ (maxAbs (out[(size_t) c], bypassOff, length), 0.0f)
            << "side " << c << ": the echo at " << at + 24000 << " was cleared";
    }

    HostedEcho reference;
    const auto unbypassed = reference.run ({ impulseAt (length, at, 0.5f), impulseAt (length, at, 0.5f) }, length);
    EXPECT_GT (std::abs (unbypassed[0][at + 24000]), 0.05f);
}

// A state saved from one instance and restored into a fresh one gives the same sound,
// sample for sample once both have settled.
TEST (Vst3Echo, RestoredStateReproducesTheSameOutput)
{
    const std::vector<std::pair<const char*, float>> settings {
        { "SYNCACTIVE", 0.0f }, { "GDT", 180.0f },   { "GTS", 5.5f },      { "EAH1", 1.0f },       { "EAH2", 1.0f },
        { "EAH3", 1.0f },       { "FBAH2", 1.0f },   { "WLH2", 30.0f },    { "PH1", -50.0f },      { "PH3", 40.0f },
        { "FBPH2", -20.0f },    { "FBH4", 60.0f },   { "HIPASS", 150.0f }, { "LOWPASS", 3000.0f }, { "DRIVE", 6.0f },
        { "GWL", -3.0f },       { "GDL", -6.0f },    { "RDW", 25.0f },     { "RR", 1.0f },         { "RDC", 1.2f },
        { "DUCKD", 40.0f },     { "DUCKT", -30.0f }, { "IG", -2.0f },      { "OG", -1.0f },        { "GLIDE", 300.0f },
        { "DMD", 1.5f },        { "DMR", 0.7f },
    };

    const size_t settle = 24000, length = settle + 24000;
    Channels input { impulseAt (length, settle + 100, 0.8f), std::vector<float> (length) };
    const auto burst = noise (2000, 11, 0.5f);
    std::copy (burst.begin(), burst.end(), input[1].begin() + (long) settle + 3000);

    juce::MemoryBlock saved;
    Channels original;
    {
        HostedEcho echo;
        for (auto& [id, value] : settings)
            echo.setParameter (id, value, 0);
        original = echo.run (input, length);
        saved = echo.saveState();
        const auto delayText = echo.parameter ("GDT")->getCurrentValueAsText();
        EXPECT_TRUE (delayText.startsWith ("180")) << delayText;
    }
    ASSERT_GT (saved.getSize(), 0u);

    HostedEcho restored;
    restored.restoreState (saved);
    const auto again = restored.run (input, length);

    HostedEcho defaults;
    const auto plain = defaults.run (input, length);

    for (int c = 0; c < 2; ++c)
    {
        const auto& a = original[(size_t) c];
        EXPECT_GT (energy (a, settle, length), 1e-3) << "side " << c;
        EXPECT_TRUE (std::equal (a.begin() + (long) settle, a.end(), again[(size_t) c].begin() + (long) settle))
            << "side " << c << ": largest difference " << maxAbsDifference (a, again[(size_t) c], settle, length);
        EXPECT_GT (maxAbsDifference (a, plain[(size_t) c], settle, length), 0.05f) << "the settings change the sound";
    }
}

// The editor in a host window: created, shown while the message loop runs its timers for
// a second, and closed, with audio running through the instance the whole time.
TEST (Vst3Editor, OpensRunsItsTimersForASecondAndCloses)
{
    HostedEcho echo;
    ASSERT_TRUE (echo.plugin().hasEditor());

    auto* editor = echo.plugin().createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    EXPECT_GT (editor->getWidth(), 100);
    EXPECT_GT (editor->getHeight(), 100);

    // About a second of the editor's life: a block of audio on each tick of a timer of the
    // test's own, started after the editor's timers, so those run between the blocks.
    struct Ticks : juce::Timer
    {
        std::atomic<int> count { 0 };
        void timerCallback() override { ++count; }
    } ticks;
    ticks.startTimer (33);
    int blocks = 0;
    for (; blocks < 30; ++blocks)
    {
        ASSERT_TRUE (message_pump::pumpUntil ([&] { return ticks.count.load() > blocks; }));
        echo.run ({ noise ((size_t) blockSize, (unsigned) blocks, 0.25f) }, (size_t) blockSize);
    }
    ticks.stopTimer();
    EXPECT_TRUE (editor->isShowing());

    echo.plugin().editorBeingDeleted (editor);
    delete editor;
    EXPECT_EQ (echo.plugin().getActiveEditor(), nullptr);

    // The instance still works after its editor is gone.
    const auto out = echo.run ({ impulseAt (100, 10, 0.5f) }, 100);
    EXPECT_GT (std::abs (out[0][10]), 0.0f);
}
