// The whole editor (the main panel in the resizable editor): closed and with the advanced
// panel open, bypassed, SAFE off with the warning lit, synced and free, light on, and in
// each reverb routing, with the processor running real audio so meters and wires move.

#include "PanelSheet.h"

#include "PluginProcessor.h"
#include "ResizeableAudioProcessorEditor.h"
#include "SharedTimer.h"

#include <functional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void setPlain (VantrelleEchoAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Half a second of a 220 Hz sine through the processor.
void play (VantrelleEchoAudioProcessor& processor)
{
    const auto channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (int done = 0; done < (int) (0.5 * sampleRate); done += blockSize)
    {
        block.clear();
        for (int i = 0; i < blockSize; ++i, phase += juce::MathConstants<double>::twoPi * 220.0 / sampleRate)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, 0.5f * (float) std::sin (phase));

        processor.processBlock (block, midi);
    }
}

// What the message loop's timers would do: the processor's timer (the SAFE hand-over) and
// the timer of every component in the editor that runs one. Driven here so that each
// picture shows the same number of timer steps whatever the machine's load.
void runTimers (VantrelleEchoAudioProcessor& processor, juce::Component& editor)
{
    processor.timerCallback();

    // Gathered first: a timer may add or remove components.
    std::vector<juce::Component::SafePointer<juce::Component>> components;
    std::function<void (juce::Component&)> gather = [&] (juce::Component& component) {
        components.emplace_back (&component);
        for (auto* child : component.getChildren())
            gather (*child);
    };
    gather (editor);

    for (auto& component : components)
    {
        if (auto* timer = dynamic_cast<juce::Timer*> (component.getComponent());
            timer != nullptr && timer->isTimerRunning())
            timer->timerCallback();
        else if (auto* shared = dynamic_cast<SharedTimer*> (component.getComponent());
                 shared != nullptr && shared->isTimerRunning())
            shared->timerCallback();
    }
}

// Opens the editor on a processor prepared with `settings`, lets every timer take up the
// state (twice, so that what one timer hands to another is shown too), and saves it.
void shoot (panelsheet::Snapshots& snapshots, const juce::String& name,
            const std::vector<std::pair<const char*, float>>& settings,
            const std::function<void (VantrelleEchoAudioProcessor&)>& beforeOpening = {},
            const std::function<void (PluginGUI&)>& afterOpening = {})
{
    VantrelleEchoAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    for (const auto& [id, value] : settings)
        setPlain (processor, id, value);

    if (beforeOpening)
        beforeOpening (processor);

    play (processor);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& panel = dynamic_cast<ResizeableAudioProcessorEditor&> (*editor).composition.pluginGUI;

    if (afterOpening)
        afterOpening (panel);

    play (processor);
    runTimers (processor, *editor);
    runTimers (processor, *editor);

    snapshots.save (*editor, "mainpanel-" + name);

    processor.editorBeingDeleted (editor.get());
}
} // namespace

PANEL_SHEET ("mainpanel")
{
    shoot (snapshots, "default", {});
    shoot (snapshots, "advanced-open", {}, [] (VantrelleEchoAudioProcessor& p) { p.isAdvancedPanelOpen = true; });
    shoot (snapshots, "bypassed", { { "BYPASS", 1.0f } });
    shoot (snapshots, "unsafe-warning",
           { { "FBAH1", 1.0f },
             { "FBAH2", 1.0f },
             { "FBAH3", 1.0f },
             { "FBAH4", 1.0f },
             { "FBH1", 100.0f },
             { "FBH2", 100.0f },
             { "FBH3", 100.0f },
             { "FBH4", 100.0f },
             { "SAFE", 0.0f },
             { "GFBL", 110.0f } });
    shoot (snapshots, "sync-off", { { "SYNCACTIVE", 0.0f }, { "GDT", 375.0f } });
    shoot (snapshots, "sync-on", { { "SYNCACTIVE", 1.0f } });
    shoot (snapshots, "light-on", {}, [] (VantrelleEchoAudioProcessor& p) { p.isLightOn = true; });

    for (const auto& [routing, name] :
         { std::pair<float, const char*> { 0.0f, "routing-pre" }, { 1.0f, "routing-post" }, { 2.0f, "routing-end" } })
        shoot (snapshots, name, { { "RR", routing } });

    shoot (snapshots, "advanced-open-light-bypassed", { { "BYPASS", 1.0f } }, [] (VantrelleEchoAudioProcessor& p) {
        p.isAdvancedPanelOpen = true;
        p.isLightOn = true;
    });
}
