// The main panel's drawings: background with captions and title, the signal-flow wiring
// for each reverb routing, silent and with the processor running real audio, and the
// bypass overlay in front of them with the power button above it.

#include "PanelSheet.h"

#include "Buttons.h"
#include "PanelDrawing.h"
#include "PluginProcessor.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The dark ground the editor shows behind the panel, so white captions can be seen.
class Backdrop : public juce::Component
{
public:
    Backdrop() { setBounds (0, 0, 700, 400); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1f1f1f).darker (0.3f)); }
};

void setRouting (VantrelleEchoAudioProcessor& processor, int routing)
{
    auto* parameter = processor.apvts.getParameter ("RR");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) routing));
}

// Runs `seconds` of a stereo 220 Hz sine at the given peak through the processor, long
// enough for the first echoes to come back.
void play (VantrelleEchoAudioProcessor& processor, float peak, double seconds)
{
    const auto channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (int done = 0; done < (int) (seconds * sampleRate); done += blockSize)
    {
        block.clear();
        for (int i = 0; i < blockSize; ++i, phase += juce::MathConstants<double>::twoPi * 220.0 / sampleRate)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, peak * (float) std::sin (phase));

        processor.processBlock (block, midi);
    }
}

const char* routingName (int routing) { return routing == 0 ? "pre" : routing == 1 ? "post" : "end"; }
} // namespace

PANEL_SHEET ("drawing")
{
    for (const int routing : { 0, 1, 2 })
    {
        for (const bool withSignal : { false, true })
        {
            VantrelleEchoAudioProcessor processor;
            setRouting (processor, routing);
            processor.prepareToPlay (sampleRate, blockSize);
            play (processor, withSignal ? 0.3f : 0.0f, 1.2);

            Backdrop backdrop;
            PanelComponent panel;
            CircuitComponent circuit (processor, processor.apvts);

            for (auto* c : std::initializer_list<juce::Component*> { &panel, &circuit })
            {
                c->setBounds (backdrop.getLocalBounds());
                backdrop.addAndMakeVisible (c);
            }

            circuit.timerCallback();
            snapshots.save (backdrop,
                            juce::String ("drawing-") + routingName (routing) + (withSignal ? "-signal" : "-silent"));

            if (routing == 2 && ! withSignal)
            {
                snapshots.save (panel, "drawing-background-alone");

                // The bypassed panel: the overlay over everything, the power button above it
                // and the credit line beside the title.
                BypassOverlay overlay;
                PowerButton power;
                SignatureLink signature;
                overlay.setBounds (backdrop.getLocalBounds());
                power.setBounds (54, 18, 36, 36);
                power.setToggleState (true, juce::dontSendNotification);
                signature.setBounds (420, 0, 200, 15);
                backdrop.addAndMakeVisible (signature);
                backdrop.addAndMakeVisible (overlay);
                backdrop.addAndMakeVisible (power);
                snapshots.save (backdrop, "drawing-bypassed");

                backdrop.removeChildComponent (&overlay);
                backdrop.removeChildComponent (&power);
                snapshots.save (backdrop, "drawing-with-credit");
            }
        }
    }
}
