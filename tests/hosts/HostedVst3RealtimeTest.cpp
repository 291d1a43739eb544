// The built VST3's process call, on a host's audio thread, allocates nothing, locks
// nothing and waits for nothing. The framework's VST3 hosting loads and prepares the
// plug-in (setupProcessing, setActive, setProcessing), then the audio thread calls the
// plug-in's IAudioProcessor::process itself, inside a real-time bracket
// (RealtimeBracket.h), with its own buffers and a fixed-size event list. (The framework's
// hosting side locks in its MIDI event list and fills vectors on its first block, and the
// bracket is meant for the plug-in alone.) Meanwhile the message thread serves the
// plug-in's timers. The counting hook's total of allocations and frees must stay 0.
//
// The bracket counts only: RealtimeSanitizer would stop at the first lock, and every one
// of the framework's format wrappers (VST3 and LV2 alike) takes the processor's callback
// lock around processBlock. That lock is uncontended (only suspendProcessing takes it
// elsewhere, and the plug-in never calls it), so it costs an atomic operation and never
// waits. Host automation is left out: the framework's parameter listeners lock, on every
// format (see tests/rt).
//
// In sanitizer builds the counting hook is absent and the same run is a plain stress test.
#include <gtest/gtest.h>

#include "HostedPluginTestSupport.h"
#include "MessagePump.h"
#include "RealtimeBracket.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wsign-conversion", "-Wextra-semi", "-Wunused-parameter", "-Wfloat-equal",
                                     "-Wold-style-cast")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <array>
#include <atomic>
#include <thread>

namespace
{
using namespace Steinberg;

// An event list of fixed capacity that neither allocates nor locks.
class FixedEventList final : public Vst::IEventList
{
public:
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (queried, Vst::IEventList::iid)
            || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    // Lives on the test's stack: no reference counting.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getEventCount() override { return count; }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        if (count == (int32) events.size())
            return kResultFalse;
        events[(size_t) count++] = e;
        return kResultOk;
    }

    void clear() { count = 0; }

    void addNote (bool on, int16 pitch, int32 offset)
    {
        Vst::Event e {};
        e.sampleOffset = offset;
        e.type = on ? Vst::Event::kNoteOnEvent : Vst::Event::kNoteOffEvent;
        if (on)
        {
            e.noteOn.pitch = pitch;
            e.noteOn.velocity = 0.8f;
            e.noteOn.noteId = -1;
        }
        else
        {
            e.noteOff.pitch = pitch;
            e.noteOff.velocity = 0.0f;
            e.noteOff.noteId = -1;
        }
        addEvent (e);
    }

private:
    std::array<Vst::Event, 256> events {};
    int32 count = 0;
};
} // namespace

TEST (HostedVst3Realtime, ProcessCallsAllocateNothing)
{
    rtcheck::initialise();
    const juce::ScopedJuceInitialiser_GUI juceInit;

    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = hosted::load (format, hosted::vst3Bundle(), error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_EQ (plugin->getBusCount (true), 2) << "main and sidechain inputs";
    ASSERT_EQ (plugin->getTotalNumInputChannels(), 4);
    ASSERT_EQ (plugin->getTotalNumOutputChannels(), 2);

    struct : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = static_cast<Vst::IComponent*> (client.getIComponentPtr());
        }
        Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)), kResultOk);

    constexpr int blocks = 400;
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> allOk { true }, outputFinite { true };
    rtcheck::resetCount();

    std::thread audio ([&] {
        std::mt19937 rng (11);
        juce::AudioBuffer<float> main (2, hosted::blockSize), sidechain (2, hosted::blockSize),
            out (2, hosted::blockSize);
        std::array<Vst::AudioBusBuffers, 2> inputs {};
        Vst::AudioBusBuffers output {};
        FixedEventList inEvents, outEvents;
        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
        context.tempo = 96.0;
        context.sampleRate = hosted::rate;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numInputs = 2;
        data.numOutputs = 1;
        data.inputs = inputs.data();
        data.outputs = &output;
        data.inputEvents = &inEvents;
        data.outputEvents = &outEvents;
        data.processContext = &context;

        for (int b = 0; b < blocks; ++b)
        {
            // Full blocks, and every seventh a shorter one, as hosts send at loop points.
            const int n = b % 7 == 3 ? 1 + (int) (rng() % hosted::blockSize) : hosted::blockSize;
            juce::AudioBuffer<float> mainView (main.getArrayOfWritePointers(), 2, n),
                sidechainView (sidechain.getArrayOfWritePointers(), 2, n);
            hosted::fillNoise (mainView, rng, 0.5f);
            hosted::fillNoise (sidechainView, rng, 0.2f);

            const auto connect = [] (Vst::AudioBusBuffers& bus, juce::AudioBuffer<float>& buffer) {
                bus.numChannels = buffer.getNumChannels();
                bus.silenceFlags = 0;
                bus.channelBuffers32 = const_cast<float**> (buffer.getArrayOfWritePointers());
            };
            connect (inputs[0], main);
            connect (inputs[1], sidechain);
            connect (output, out);

            inEvents.clear();
            outEvents.clear();
            if (b % 5 == 0)
                inEvents.addNote (true, (int16) (40 + rng() % 40), (int32) (rng() % (unsigned) n));
            if (b % 5 == 2)
                inEvents.addNote (false, 60, 0);

            data.numSamples = n;
            context.projectTimeSamples = (Vst::TSamples) b * hosted::blockSize;

            tresult result;
            {
                rtcheck::ScopedRealtime rt (rtcheck::ScopedRealtime::Detectors::countOnly);
                result = processor->process (data);
            }

            if (result != kResultOk)
                allOk.store (false);
            juce::AudioBuffer<float> outView (out.getArrayOfWritePointers(), 2, n);
            if (! hosted::allFinite (outView))
                outputFinite.store (false);
            blocksDone.store (b + 1);
        }
    });

    // The message thread runs the plug-in's timers and messages until the audio is done.
    message_pump::pumpUntil ([&] { return blocksDone.load() >= blocks; }, 120000);

    audio.join();
    processor->release();

    EXPECT_EQ (blocksDone.load(), blocks);
    EXPECT_TRUE (allOk.load()) << "process returned an error";
    EXPECT_TRUE (outputFinite.load());

    if (rtcheck::countingHookInstalled())
    {
        EXPECT_EQ (rtcheck::countedAllocations(), 0) << "allocations or frees inside the plug-in's process calls";
    }

    plugin->releaseResources();
}
