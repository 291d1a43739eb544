#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "MessagePump.h"
#include "PluginProcessor.h"

namespace testing_helpers
{
// A processor that does nothing, for tests that need only a parameter state of their own.
struct SilentProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "silent"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// A folder of its own for one test, removed when the test ends. Test programs run in
// parallel (and other checkouts' runs share the system's temporary folder), so the name
// is claimed by the creation itself, which fails when the folder exists already: a look
// first and a creation after would let two processes take the same folder, and the
// first to finish would delete the other's files.
struct TempFolder
{
    TempFolder() : folder (claimNewFolder (juce::File::getSpecialLocation (juce::File::tempDirectory))) {}

    ~TempFolder() { folder.deleteRecursively(); }

    static juce::File claimNewFolder (const juce::File& parent)
    {
        parent.createDirectory();
        const auto stem = "vantrelle-test-" + juce::String::toHexString (juce::Random().nextInt64()) + "-";

        for (int attempt = 0;; ++attempt)
        {
            const auto candidate = parent.getChildFile (stem + juce::String (attempt));
            std::error_code error;

            if (std::filesystem::create_directory (candidate.getFullPathName().toStdString(), error))
                return candidate;

            if (error || attempt > 10000)
                throw std::runtime_error ("no temporary folder could be made in "
                                          + parent.getFullPathName().toStdString());
        }
    }

    juce::File folder;
};

inline juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline juce::String stateText (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

// A blob around any text, with a correct length field.
inline juce::MemoryBlock blobOf (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline float plainValue (VantrelleEchoAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

inline void setPlain (VantrelleEchoAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline void runOnOtherThread (std::function<void()> f)
{
    std::thread t (std::move (f));
    t.join();
}

using message_pump::pumpUntil;

struct NameRecorder : PresetHandlerListener
{
    void presetNameChanged (const juce::String& newName) override
    {
        names.add (newName);
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    juce::StringArray names;
    bool allOnMessageThread = true;
};
} // namespace testing_helpers
