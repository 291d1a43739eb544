// End-to-end tests of the Windows VST3: the freshly built bundle, loaded through JUCE's
// own VST3 hosting as a DAW would, at 48 kHz in blocks of 512. The echo's cases are the
// ones every format runs (tests/support/EchoCases.h): head timing and level, host tempo,
// MIDI pitch, bypass, saved state. Beside them, what only this host shows: the bundle's
// description and the editor's life in a host window.

#include <gtest/gtest.h>

#include "EchoCases.h"
#include "MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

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
class HostedEcho final : public echocases::EchoHost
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

    ~HostedEcho() override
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
    void setParameter (const char* id, float value, int64_t frame) override
    {
        auto* p = parameter (id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);
        checkBlockStart (frame);

        const auto steps = p->getNumSteps();
        const bool indexed = p->isDiscrete() && steps > 1 && steps <= 16;
        const float normalised = indexed ? value / (float) (steps - 1) : p->getValueForText (juce::String (value));
        pending.push_back ({ frame, p, normalised });
    }

    void sendMidi (std::initializer_list<uint8_t> bytes, int64_t frame) override
    {
        midiEvents.push_back ({ frame, juce::MidiMessage (bytes.begin(), (int) bytes.size()) });
    }

    // The play head reports the tempo in every block from `frame` on, as VST3 hosts do.
    void setTempo (double bpm, int64_t frame) override
    {
        checkBlockStart (frame);
        tempoChanges.push_back ({ frame, bpm });
    }

    // Runs `length` frames: the given channels on the main input (missing ones silent),
    // the stereo main output returned.
    Channels run (const Channels& input, size_t length) override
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
            for (auto& [frame, bpm] : tempoChanges)
                if (frame == from)
                    playHead.bpm = bpm;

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
        tempoChanges.clear();
        return output;
    }

    std::string saveState() override
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        if (state.isEmpty())
            return {};
        return { static_cast<const char*> (state.getData()), state.getSize() };
    }

    void restoreState (const std::string& state) override
    {
        instance->setStateInformation (state.data(), (int) state.size());
    }

    std::optional<std::string> parameterText (const char* id) override
    {
        if (auto* p = parameter (id))
            return p->getCurrentValueAsText().toStdString();
        return std::nullopt;
    }

private:
    // Hosts hand parameter and tempo changes over at block starts.
    void checkBlockStart (int64_t frame) const
    {
        if (frame % block != 0)
            throw std::runtime_error ("changes go in at block starts");
    }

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
    std::vector<std::pair<int64_t, double>> tempoChanges;
    int64_t position = 0;
};
const bool registered = echocases::registerCases ("Vst3Echo", [] { return std::make_unique<HostedEcho>(); });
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
