/*
 * Checks that a new processor gives the host 58 parameters, with input gain first and bypass last.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"

TEST (ParameterLayout, HostSeesFiftyEightParametersInOrder)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VantrelleEchoAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 58);
    // The limit of 100 characters lets the full names be compared without being cut short.
    EXPECT_EQ (params[0]->getName (100), "IN Gain (dB)");
    EXPECT_EQ (params[57]->getName (100), "BYPASS");
}
