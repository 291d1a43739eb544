// One instance of the built VST3 in the framework's own VST3 hosting, as a DAW built on
// JUCE would run it, behind the echo cases' host interface (EchoCases.h). Used by the
// Windows VST3's end-to-end tests under wine and by the Linux host tests.
#pragma once

#include "EchoCases.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace echocases
{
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
class HostedVst3Echo : public echocases::EchoHost
{
public:
    // `plugin`: what the framework's VST3 hosting takes on this system (the bundle folder
    // on Linux, the module inside it on Windows).
    explicit HostedVst3Echo (const juce::File& plugin, int blockSizeIn = blockSize) : block (blockSizeIn)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, plugin.getFullPathName());
        if (types.size() != 1)
            throw std::runtime_error ("expected one plug-in in " + plugin.getFullPathName().toStdString() + ", found "
                                      + std::to_string (types.size()));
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

    ~HostedVst3Echo() override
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
} // namespace echocases
