#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <atomic>

using namespace testing_helpers;

namespace
{
struct HostRecorder : juce::AudioProcessorListener
{
    juce::Array<int> changedIndices;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changedIndices.add (index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

int indexOf (juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* param : p.getParameters())
        if (dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID == id)
            return param->getParameterIndex();
    return -1;
}
} // namespace

TEST (ProcessorTimer, HandsAPendingFeedbackLevelToTheHostAsGfbl)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VantrelleEchoAudioProcessor processor;
    HostRecorder host;
    processor.addListener (&host);

    processor.pendingFeedbackLevel.store (0.8f);
    ASSERT_TRUE (pumpUntil ([&] { return processor.pendingFeedbackLevel.load() == -1.0f; }))
        << "the timer never took the pending level";

    EXPECT_FLOAT_EQ (plainValue (processor, "GFBL"), 80.0f);
    EXPECT_EQ (processor.pendingFeedbackLevel.load(), -1.0f);
    EXPECT_TRUE (host.changedIndices.contains (indexOf (processor, "GFBL")));
    EXPECT_EQ (processor.presetsHandler.getProgramName(), "Default program*")
        << "a timer write is a change like any other";

    // A pending value equal to the current one writes nothing. (The service has rested
    // since, with no audio running; blocks, or anything else that wakes it, bring the tick.)
    host.changedIndices.clear();
    processor.pendingFeedbackLevel.store (0.8f);
    processor.wakeService();
    ASSERT_TRUE (pumpUntil ([&] { return processor.pendingFeedbackLevel.load() == -1.0f; }));
    EXPECT_TRUE (host.changedIndices.isEmpty());
    EXPECT_FLOAT_EQ (plainValue (processor, "GFBL"), 80.0f);

    processor.removeListener (&host);
}

// A wrapper may destroy the processor on its own thread while the message thread runs
// the timer and another thread automates parameters.
TEST (ProcessorLifetime, DestructionOnAnotherThreadWhileTheTimerAndAutomationRun)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (int round = 0; round < 20; ++round)
    {
        auto* processor = new VantrelleEchoAudioProcessor();
        std::atomic<bool> automate { true };
        std::atomic<bool> destroyed { false };
        std::atomic<int> handedOver { 0 };

        std::thread automation ([&] {
            float v = 0.0f;
            while (automate.load())
            {
                processor->pendingFeedbackLevel.store (v);
                handedOver.fetch_add (1);
                v = v > 1.0f ? 0.0f : v + 0.01f;
                std::this_thread::yield();
            }
        });

        // Destruction starts once the automation has handed over a number of levels that
        // varies with the round, so it meets the timer at a different point each time.
        std::thread destroyer ([&] {
            const int startAfter = 200 + 37 * round;
            while (handedOver.load() < startAfter)
                std::this_thread::yield();
            automate.store (false);
            automation.join();
            delete processor;
            destroyed.store (true);
        });

        const bool finished = pumpUntil ([&] { return destroyed.load(); }, 60000);
        destroyer.join();
        ASSERT_TRUE (finished) << "round " << round;
    }
}
