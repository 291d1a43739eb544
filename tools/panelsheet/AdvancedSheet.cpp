// The delay tone box and the advanced panel at their design sizes, on a dark backdrop like
// the main panel's, with the published levels set so the meters, the gain-reduction text
// and the LFO LEDs show something.

#include "PanelSheet.h"

#include "AdvancedPanel.h"
#include "LookAndFeels.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "TapeAmp.h"

namespace
{
// Stands in for the main panel: a dark fill and the look-and-feel the tone box's knobs
// inherit from it.
class Backdrop : public juce::Component
{
public:
    explicit Backdrop (juce::Component& content)
    {
        setSize (content.getWidth(), content.getHeight());
        addAndMakeVisible (content);
        // Installed after the content is added, so the knobs' value boxes are made again by it.
        setLookAndFeel (&lookAndFeel);
    }

    ~Backdrop() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff16171a)); }

private:
    MyLookAndFeel lookAndFeel;
};

void setPlain (VantrelleEchoAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* parameter = p.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Lets every child meter and LED take up the published values once.
void tickMeters (AdvancedPanel& panel)
{
    panel.sidechainMeter.timerCallback();
    panel.compressionMeter.timerCallback();
    panel.gainReductionLabel.timerCallback();
    for (int i = 0; i < 20; ++i)
    {
        panel.lfoLedL->timerCallback();
        panel.lfoLedR->timerCallback();
    }
}
} // namespace

PANEL_SHEET ("tone-box")
{
    VantrelleEchoAudioProcessor processor;
    TapeAmpComponent box (processor, processor.apvts);
    box.setBounds (0, 0, 220, 90);
    Backdrop backdrop (box);
    snapshots.save (backdrop, "tone-box");

    setPlain (processor, Parameters::nameTapeHipass, 1200.0f);
    setPlain (processor, Parameters::nameTapeLowpass, 12000.0f);
    setPlain (processor, Parameters::nameTapeDrive, 9.5f);
    snapshots.save (backdrop, "tone-box-turned");
}

PANEL_SHEET ("advanced-panel")
{
    VantrelleEchoAudioProcessor processor;
    AdvancedPanel panel (processor, processor.apvts);
    panel.setBounds (0, 0, 680, 95);
    Backdrop backdrop (panel);

    // Threshold at its default of -24 dB, a sidechain at about -12 dB, wet at about -6 dB
    // with 6 dB of reduction, modulation on with the LFO near its top on one side.
    setPlain (processor, Parameters::nameDuckThreshold, -24.0f);
    setPlain (processor, Parameters::nameDuckDepth, 60.0f);
    setPlain (processor, Parameters::nameDelayModDepth, 8.0f);
    processor.sidechainLevel.set (0.25f);
    processor.delay.echoLevelPreFader.set (0.5f);
    processor.ducker.gainReduction.set (0.5f);
    processor.delay.lfoValueL.set (0.9f);
    processor.delay.lfoValueR.set (0.2f);
    tickMeters (panel);

    setPlain (processor, Parameters::nameExternalSidechain, 0.0f);
    snapshots.save (backdrop, "advanced-panel-int");

    setPlain (processor, Parameters::nameExternalSidechain, 1.0f);
    snapshots.save (backdrop, "advanced-panel-ext");

    // The marker at both ends of its travel.
    setPlain (processor, Parameters::nameDuckThreshold, 0.0f);
    snapshots.save (backdrop, "advanced-panel-threshold-top");
    setPlain (processor, Parameters::nameDuckThreshold, -60.0f);
    snapshots.save (backdrop, "advanced-panel-threshold-bottom");
}
