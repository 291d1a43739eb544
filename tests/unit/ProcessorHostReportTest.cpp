// What the processor tells the format wrapper's listener about its parameter values: an
// LV2 wrapper hears every current value after preparation and after a state restore (it
// turns them into patch:Set messages for the host); other wrappers hear only real changes.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

#include <map>

using namespace processor_test;

namespace
{
// Stands in for the wrapper's listener: the last value heard for each parameter index.
struct WrapperListener : juce::AudioProcessorListener
{
    std::map<int, float> heard;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        heard[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// A processor created as the given wrapper creates it.
struct WrappedRig
{
    explicit WrappedRig (juce::AudioProcessor::WrapperType type)
        : p ((juce::AudioProcessor::setTypeOfNextNewPlugin (type), std::make_unique<VantrelleEchoAudioProcessor>()))
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        p->addListener (&listener);
    }

    ~WrappedRig() { p->removeListener (&listener); }

    juce::String programName()
    {
        p->presetsHandler.handlePendingNameUpdates();
        return p->presetsHandler.getProgramName();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<VantrelleEchoAudioProcessor> p;
    WrapperListener listener;
};

juce::MemoryBlock stateWith (const char* id, float plainValue, const char* name)
{
    WrappedRig source (juce::AudioProcessor::wrapperType_Undefined);
    testing_helpers::setPlain (*source.p, id, plainValue);
    source.p->presetsHandler.setProgramName (name);
    juce::MemoryBlock blob;
    source.p->getStateInformation (blob);
    return blob;
}

void expectEveryCurrentValueHeard (const WrappedRig& rig)
{
    const auto& parameters = rig.p->getParameters();
    ASSERT_EQ (rig.listener.heard.size(), (size_t) parameters.size());
    for (auto* parameter : parameters)
    {
        const auto it = rig.listener.heard.find (parameter->getParameterIndex());
        ASSERT_NE (it, rig.listener.heard.end()) << parameter->getName (64);
        EXPECT_EQ (it->second, parameter->getValue()) << parameter->getName (64);
    }
}
} // namespace

TEST (ProcessorHostReport, AnLv2WrapperHearsEveryValueAfterPreparationWithoutMarkingTheName)
{
    WrappedRig rig (juce::AudioProcessor::wrapperType_LV2);
    // A value away from its default, so "every value" cannot be read as "every default".
    testing_helpers::setPlain (*rig.p, "GDT", 321.0f);
    rig.programName(); // serves the mark of that change
    rig.p->presetsHandler.setProgramName ("Default program");
    rig.listener.heard.clear();

    rig.p->prepareToPlay (rate, blockSize);

    expectEveryCurrentValueHeard (rig);
    EXPECT_EQ (rig.programName(), "Default program");
}

TEST (ProcessorHostReport, AnLv2WrapperHearsEveryValueAfterAStateRestoreIncludingUnchangedOnes)
{
    const auto blob = stateWith ("GDT", 1234.0f, "Tape");

    WrappedRig rig (juce::AudioProcessor::wrapperType_LV2);
    rig.p->prepareToPlay (rate, blockSize);
    rig.listener.heard.clear();

    rig.p->setStateInformation (blob.getData(), (int) blob.getSize());

    expectEveryCurrentValueHeard (rig);
    EXPECT_FLOAT_EQ (testing_helpers::plainValue (*rig.p, "GDT"), 1234.0f);
    EXPECT_EQ (rig.programName(), "Tape");

    // A change made afterwards still marks the name.
    testing_helpers::setPlain (*rig.p, "DRIVE", 6.0f);
    EXPECT_EQ (rig.programName(), "Tape*");
}

TEST (ProcessorHostReport, OtherWrappersHearOnlyRealChanges)
{
    const auto blob = stateWith ("GDT", 1234.0f, "Tape");

    for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        WrappedRig rig (type);
        rig.p->prepareToPlay (rate, blockSize);
        EXPECT_TRUE (rig.listener.heard.empty()) << "wrapper type " << (int) type;

        rig.p->setStateInformation (blob.getData(), (int) blob.getSize());
        const auto gdt = rig.p->apvts.getParameter ("GDT")->getParameterIndex();
        ASSERT_EQ (rig.listener.heard.count (gdt), 1u) << "wrapper type " << (int) type;
        EXPECT_LT (rig.listener.heard.size(), (size_t) rig.p->getParameters().size()) << "wrapper type " << (int) type;
    }
}
