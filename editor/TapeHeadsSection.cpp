/*
 * Builds the eight head tiles from a table of parameter IDs, binds each toggle to its switch
 * parameter and hands each tile its level, pan and switch parameters and the value-tree state for
 * undo steps. An ID the state does not know leaves a null pointer and no attachment. Each timer
 * tick reads the parameters' normalised values and the processor's head levels and passes them
 * through follow() and followMeter(), which copy only changes above a tolerance and decide on a
 * repaint. Every pointer is set before the timer starts.
 */
#include "TapeHeadsSection.h"

#include "MyFonts.h"
#include "PluginProcessor.h"

namespace
{
const juce::Colour outputColour { 0xfff5a623 };
const juce::Colour feedbackColour { 0xff793baf };
constexpr float bandCorner = 18.0f;

const juce::String
    tooltipText (":   Drag to set Level & Pan.   Hold Ctrl/Cmd or Shift to lock an axis.   Alt+Click resets to Default.");

struct HeadIds
{
    const char* outputToggle;
    const char* feedbackToggle;
    const char* outputLevel;
    const char* feedbackLevel;
    const char* outputPan;
    const char* feedbackPan;
};

// Row i serves head i + 1, tiles E(i+1) and F(i+1); the columns follow the field order of HeadIds.
constexpr HeadIds headIds[4] {
    { "EAH1", "FBAH1", "WLH1", "FBH1", "PH1", "FBPH1" },
    { "EAH2", "FBAH2", "WLH2", "FBH2", "PH2", "FBPH2" },
    { "EAH3", "FBAH3", "WLH3", "FBH3", "PH3", "FBPH3" },
    { "EAH4", "FBAH4", "WLH4", "FBH4", "PH4", "FBPH4" },
};

// Concentric stripes of a colour at alpha 0.35 and its shade darker by 0.8, in eighths
// from the centre to the edge.
juce::ColourGradient stripes (juce::Colour colour, juce::Point<float> centre, juce::Point<float> edge)
{
    // Stops fall at 0, 1/8, ..., 7/8 and 1, with a at the even eighths (both ends included) and b
    // at the odd ones, so the radial gradient draws four darker rings, each an eighth of the
    // centre-to-edge distance apart.
    const auto a = colour.withAlpha (0.35f);
    const auto b = a.darker (0.8f);

    juce::ColourGradient gradient (a, centre, a, edge, true);

    for (int i = 1; i < 8; ++i)
        gradient.addColour (i / 8.0, (i % 2) != 0 ? b : a);

    return gradient;
}

// The attachment for a toggle ID, or none when the parameter state does not know the ID.
std::unique_ptr<EditorAttachments::ButtonAttachment> attachToggle (juce::AudioProcessorValueTreeState& state,
                                                                   const juce::String& id, juce::Button& button)
{
    if (state.getParameter (id) == nullptr)
        return nullptr;

    return std::make_unique<EditorAttachments::ButtonAttachment> (state, id, button);
}

float valueOr (const juce::RangedAudioParameter* parameter, float fallback)
{
    // getValue() is the normalised 0..1 value. The callers' fallbacks (level 1, pan 0.5) equal a
    // tile's starting displayed values, so a missing parameter never moves a tile.
    return parameter != nullptr ? parameter->getValue() : fallback;
}

void follow (BigTapeHeadButton& tile, float level, float pan)
{
    // Each axis is judged on its own: with displayedPan 0.5, a new pan of 0.50005 differs by
    // 0.00005, under the tolerance 0.0001, so pan keeps its value even when level moves.
    const auto levelMoved = std::abs (tile.displayedLevel - level) > TapeHeadsSectionComponent::valueTolerance;
    const auto panMoved = std::abs (tile.displayedPan - pan) > TapeHeadsSectionComponent::valueTolerance;

    if (! (levelMoved || panMoved))
        return;

    if (levelMoved)
        tile.displayedLevel = level;

    if (panMoved)
        tile.displayedPan = pan;

    // The text is refreshed when either axis moved; the repaint is skipped while the inline editor
    // is open.
    tile.updateTextDisplay();

    if (! tile.isEditing())
        tile.repaint();
}

void followMeter (BigTapeHeadButton& tile, float level)
{
    // Written as a negated comparison so that a NaN level, whose difference compares false,
    // returns here and is never stored. With meterLevel 0.300, a new 0.304 is ignored and 0.306 is
    // taken.
    if (! (std::abs (tile.meterLevel - level) > TapeHeadsSectionComponent::meterTolerance))
        return;

    tile.meterLevel = level;

    // The value is stored even for a tile that is off, so a tile switched on later paints the
    // latest level.
    if (tile.getToggleState())
        tile.repaint();
}
} // namespace

//==============================================================================
TapeHeadsSectionComponent::TapeHeadsSectionComponent (VantrelleEchoAudioProcessor& processor,
                                                      juce::AudioProcessorValueTreeState& state)
    : audioProcessor (processor), valueTreeState (state), outputHeads { BigTapeHeadButton { outputColour, "E1" },
                                                                        BigTapeHeadButton { outputColour, "E2" },
                                                                        BigTapeHeadButton { outputColour, "E3" },
                                                                        BigTapeHeadButton { outputColour, "E4" } },
      feedbackHeads { BigTapeHeadButton { feedbackColour, "F1" }, BigTapeHeadButton { feedbackColour, "F2" },
                      BigTapeHeadButton { feedbackColour, "F3" }, BigTapeHeadButton { feedbackColour, "F4" } }
{
    for (int i = 0; i < 4; ++i)
    {
        const auto& ids = headIds[i];
        auto& output = outputHeads[(size_t) i];
        auto& feedback = feedbackHeads[(size_t) i];

        addAndMakeVisible (output);
        output.setTooltip (tooltipFor (false, i + 1));
        outputAttachments[(size_t) i] = attachToggle (valueTreeState, ids.outputToggle, output);

        addAndMakeVisible (feedback);
        feedback.setTooltip (tooltipFor (true, i + 1));
        feedbackAttachments[(size_t) i] = attachToggle (valueTreeState, ids.feedbackToggle, feedback);

        outputLevelParameters[(size_t) i] = valueTreeState.getParameter (ids.outputLevel);
        feedbackLevelParameters[(size_t) i] = valueTreeState.getParameter (ids.feedbackLevel);
        outputPanParameters[(size_t) i] = valueTreeState.getParameter (ids.outputPan);
        feedbackPanParameters[(size_t) i] = valueTreeState.getParameter (ids.feedbackPan);

        output.levelParameter = outputLevelParameters[(size_t) i];
        output.panParameter = outputPanParameters[(size_t) i];
        feedback.levelParameter = feedbackLevelParameters[(size_t) i];
        feedback.panParameter = feedbackPanParameters[(size_t) i];
        output.undoState = &valueTreeState;
        feedback.undoState = &valueTreeState;
        // Looked up apart from the attachment; it is null exactly when no attachment was made,
        // since both depend on the same ID.
        output.switchParameter = valueTreeState.getParameter (ids.outputToggle);
        feedback.switchParameter = valueTreeState.getParameter (ids.feedbackToggle);
    }

    startTimer (timerPeriodMs);
}

// Stopped before the tiles, attachments and parameter arrays are destroyed, so no tick reaches
// them afterwards.
TapeHeadsSectionComponent::~TapeHeadsSectionComponent() { stopTimer(); }

juce::String TapeHeadsSectionComponent::tooltipFor (bool feedbackRow, int head)
{
    return juce::String (feedbackRow ? "FEEDBACK TAP " : "OUTPUT TAP ") + juce::String (head) + tooltipText;
}

int TapeHeadsSectionComponent::columnX (int sectionWidth, int column)
{
    // The width less a 5 px margin on each side is split into four equal columns, and the 55 px
    // tile is centred in its column (27.5 is half of tileSize). Width 410: c = 100, column 0 gives
    // 50 + 5 - 27.5 = 27.5, cast to 27; column 3 gives 327.
    const auto c = ((float) sectionWidth - 10.0f) * 0.25f;
    return (int) (c * (float) column + c * 0.5f + 5.0f - 27.5f);
}

void TapeHeadsSectionComponent::resized()
{
    for (int i = 0; i < 4; ++i)
    {
        const auto x = columnX (getWidth(), i);
        outputHeads[(size_t) i].setBounds (x, outputRowY, tileSize, tileSize);
        feedbackHeads[(size_t) i].setBounds (x, feedbackRowY, tileSize, tileSize);
    }
}

void TapeHeadsSectionComponent::paint (juce::Graphics& g)
{
    // Drawn again wherever a tile or the wiring along the section moves: kept as a picture.
    background.draw (g, getLocalBounds(),
                     [this] (juce::Graphics& pictureGraphics) { paintBackground (pictureGraphics); });
}

void TapeHeadsSectionComponent::paintBackground (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto innerWidth = (float) juce::jmax (0, getWidth() - 4);

    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff222226), 1.0f, 1.0f, juce::Colour (0xff09090b), 1.0f, 178.0f, false));
    // The body spans y 1..178; the bands split it at y 85, the output band taking the top 84 px
    // with rounded top corners and the feedback band the bottom 93 px with rounded bottom corners.
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, 177.0f, bandCorner);

    juce::Path outputBand;
    outputBand.addRoundedRectangle (1.0f, 1.0f, w - 2.0f, 84.0f, bandCorner, bandCorner, true, true, false, false);
    // Output stripes are centred on the right end of the seam and reach the left edge; the
    // feedback stripes mirror this from the left.
    g.setGradientFill (stripes (outputColour, { w - 1.0f, 85.0f }, { 1.0f, 85.0f }));
    g.fillPath (outputBand);

    juce::Path feedbackBand;
    feedbackBand.addRoundedRectangle (1.0f, 85.0f, w - 2.0f, 93.0f, bandCorner, bandCorner, false, false, true, true);
    g.setGradientFill (stripes (feedbackColour, { 1.0f, 85.0f }, { w - 1.0f, 85.0f }));
    g.fillPath (feedbackBand);

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (2.0f, 2.0f, innerWidth, 175.0f, bandCorner, 2.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.12f), 1.0f, 1.0f,
                                             juce::Colours::white.withAlpha (0.0f), 1.0f, 71.8f, false));
    g.drawRoundedRectangle (2.0f, 2.0f, innerWidth, 175.0f, 17.5f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (myFonts::getFont ("Avenir Next", 12.0f, juce::Font::bold, 0.05f));
    g.drawText ("DELAY OUTPUTS", juce::Rectangle<float> (1.0f, 3.0f, w - 2.0f, 20.0f), juce::Justification::centred,
                true);
    g.drawText ("REGENERATION", juce::Rectangle<float> (1.0f, 88.0f, w - 2.0f, 20.0f), juce::Justification::centred,
                true);
}

void TapeHeadsSectionComponent::timerCallback()
{
    for (size_t i = 0; i < 4; ++i)
    {
        const auto outputLevel = valueOr (outputLevelParameters[i], 1.0f);
        const auto feedbackLevel = valueOr (feedbackLevelParameters[i], 1.0f);
        const auto outputPan = valueOr (outputPanParameters[i], 0.5f);
        const auto feedbackPan = valueOr (feedbackPanParameters[i], 0.5f);

        follow (outputHeads[i], outputLevel, outputPan);
        follow (feedbackHeads[i], feedbackLevel, feedbackPan);

        // The processor's per-head levels feed the output and feedback tiles of the same index.
        followMeter (outputHeads[i], audioProcessor.delay.headOutputLevels[i].get());
        followMeter (feedbackHeads[i], audioProcessor.delay.headFeedbackLevels[i].get());
    }
}
