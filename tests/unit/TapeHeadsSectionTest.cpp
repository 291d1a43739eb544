// The tape-heads section: layout, bindings, tooltips, drawing, and the timer that keeps the
// tiles in step with the parameters and the heads' published levels.

#include "TapeHeadTestSupport.h"

#include "TestHelpers.h"

using namespace TapeHeadTest;

namespace
{
// A processor whose parameter state knows only a few of the head IDs.
struct PartialProcessor : testing_helpers::SilentProcessor
{
    // The parameter state gets a null undo manager and is built from `makeLayout`, so every head
    // ID it was not given looks up as missing.
    PartialProcessor() : state (*this, nullptr, "Partial", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // Only `EAH1` and `PH1` exist, so output tile 1 gets a toggle attachment and a pan axis
        // but no level. The feedback tiles get neither attachments nor axes.
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "EAH1", 1 }, "1 Out On", false));
        // The plain range is -50 to 50 in 0.1 steps with default 0, which is normalised 0.5. A
        // normalised value of 0.25 therefore reads as -25.0.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "PH1", 1 }, "1 Out Pan",
                                                                 juce::NormalisableRange<float> (-50.0f, 50.0f, 0.1f),
                                                                 0.0f));
        return layout;
    }

    // Declared in the derived struct, so it is built after the base processor it is handed as
    // `*this`.
    juce::AudioProcessorValueTreeState state;
};

// The x of the pan marker (the white bar) along one row of a rendered tile, or -1.
int markerColumn (const juce::Image& image, int y)
{
    // Scans the row left to right and returns the first near-white pixel. The 220 threshold on all
    // three channels keeps the orange and purple fills from matching.
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto c = image.getPixelAt (x, y);
        if (c.getRed() > 220 && c.getGreen() > 220 && c.getBlue() > 220)
            return x;
    }
    return -1;
}
} // namespace

class TapeHeadsSection : public SectionFixture
{};

TEST_F (TapeHeadsSection, TilesSitInFourColumnsOfTwoRows)
{
    // With columns (W - 10) / 4 wide and a 5 px left edge, a 260 px section gives 62.5 px columns.
    // A 55 px tile is centred 3.75 px in, so 8.75, 71.25, 133.75 and 196.25 truncate to these x
    // values.
    const int expectedX[] { 8, 71, 133, 196 };

    for (int i = 0; i < 4; ++i)
    {
        // Output tiles sit in the row at y 25 and feedback tiles in the row at y 110, each 55 px
        // square.
        EXPECT_EQ (section.outputHeads[(size_t) i].getBounds(), juce::Rectangle<int> (expectedX[i], 25, 55, 55)) << i;
        EXPECT_EQ (section.feedbackHeads[(size_t) i].getBounds(), juce::Rectangle<int> (expectedX[i], 110, 55, 55)) << i;
    }

    // Columns follow the width: (W - 10) / 4 wide, tiles centred and truncated.
    section.setSize (410, 195);
    // At 410 px the columns are 100 wide and the tile offset is (100 - 55) / 2 = 22.5. The first
    // tile lands at 5 + 22.5 = 27.5, truncated to 27, and the fourth at 5 + 300 + 22.5, truncated
    // to 327.
    EXPECT_EQ (section.outputHeads[0].getX(), 27);
    EXPECT_EQ (section.feedbackHeads[3].getX(), 327);
}

TEST_F (TapeHeadsSection, TilesAreBoundToTheirHeadsAndNamed)
{
    const char* outputIds[][3] {
        { "EAH1", "WLH1", "PH1" }, { "EAH2", "WLH2", "PH2" }, { "EAH3", "WLH3", "PH3" }, { "EAH4", "WLH4", "PH4" }
    };
    const char* feedbackIds[][3] { { "FBAH1", "FBH1", "FBPH1" },
                                   { "FBAH2", "FBH2", "FBPH2" },
                                   { "FBAH3", "FBH3", "FBPH3" },
                                   { "FBAH4", "FBH4", "FBPH4" } };

    for (int head = 1; head <= 4; ++head)
    {
        for (const auto feedbackRow : { false, true })
        {
            // The same head number picks the feedback tile via `f` and the output tile via `e`,
            // and both use the matching row of IDs.
            auto& tile = feedbackRow ? f (head) : e (head);
            const auto& ids = feedbackRow ? feedbackIds[head - 1] : outputIds[head - 1];

            EXPECT_EQ (tile.label, (feedbackRow ? "F" : "E") + juce::String (head));
            EXPECT_EQ (tile.levelParameter, &parameter (ids[1])) << ids[1];
            EXPECT_EQ (tile.panParameter, &parameter (ids[2])) << ids[2];

            // The toggle follows its parameter both ways.
            set (ids[0], 1.0f);
            EXPECT_TRUE (tile.getToggleState()) << ids[0];
            // The synchronous notification lets the attachment write the parameter before the next
            // check reads it.
            tile.setToggleState (false, juce::sendNotificationSync);
            EXPECT_EQ (value (ids[0]), 0.0f) << ids[0];
        }
    }

    EXPECT_EQ (e (1).getTooltip(), "OUTPUT TAP 1:   Drag to set Level & Pan.   Hold Ctrl/Cmd or Shift to lock an axis.   "
                                   "Alt+Click resets to Default.");
    EXPECT_TRUE (f (4).getTooltip().startsWith ("FEEDBACK TAP 4:   Drag"));
    EXPECT_EQ (e (1).headColour, juce::Colour (0xfff5a623));
    EXPECT_EQ (f (1).headColour, juce::Colour (0xff793baf));
}

TEST_F (TapeHeadsSection, HostAutomationReachesTheDrawingWithinOneTick)
{
    set ("EAH2", 1.0f);
    set ("WLH2", 0.5f);
    set ("PH2", 0.5f);
    // The timer is run by hand so the tile copies the parameter values now instead of on a later
    // tick.
    section.timerCallback();

    // Level 0.5 puts the level line at y 27.5; the marker runs down from there.
    const auto before = WidgetTest::render (e (2));
    // At pan 0.5 the expected column is (int) (2 + 0.5 * 51) - 1 = 26.
    EXPECT_NEAR (markerColumn (before, 45), 26, 1);

    // The writes come from another thread, so the tile can only see them through the next tick.
    testing_helpers::runOnOtherThread ([this] {
        set ("PH2", 0.9f);
        set ("WLH2", 0.2f);
    });
    section.timerCallback();

    EXPECT_FLOAT_EQ (e (2).displayedPan, 0.9f);
    EXPECT_FLOAT_EQ (e (2).displayedLevel, 0.2f);
    const auto after = WidgetTest::render (e (2));
    // At pan 0.9 the expected column is (int) (2 + 45.9) - 1 = 46.
    EXPECT_NEAR (markerColumn (after, 48), (int) (2.0f + 0.9f * 51.0f) - 1, 1) << "pan marker moved right";
    EXPECT_EQ (markerColumn (after, 30), -1) << "level line lowered to y 42.8";

    // With the light on, the value text follows too.
    e (2).showValues = true;
    e (2).updateTextDisplay();
    set ("WLH2", 0.25f);
    section.timerCallback();
    // Level 0.25 reads as Vol 25.0, and pan 0.9 reads as 0.9 * 100 - 50 = 40.0.
    EXPECT_EQ (e (2).valueEditor.getText(), "Vol: 25.0\nPan: 40.0");
}

TEST_F (TapeHeadsSection, MeterChangesRepaintOnlyTilesThatAreOnAndOnlyBeyondTheTolerance)
{
    set ("EAH1", 0.0f);
    set ("FBAH1", 0.0f);
    set ("EAH4", 1.0f);
    set ("FBAH4", 1.0f);
    section.timerCallback();

    struct Case
    {
        bool feedbackRow;
        int head;
        float published;
        bool repaints;
        float meterAfter;
    };

    // From a meter of 0, a change of 0.005 stays within the tolerance and 0.0051 repaints. Tiles
    // that are off still take the new meter value but never repaint.
    const Case cases[] {
        { false, 4, 0.005f, false, 0.0f }, { false, 4, 0.0051f, true, 0.0051f },
        { false, 4, 0.0f, true, 0.0f },    { true, 4, 0.004f, false, 0.0f },
        { true, 4, 0.3f, true, 0.3f },     { false, 1, 0.8f, false, 0.8f }, // off: stored for later, never repainted
        { true, 1, 0.5f, false, 0.5f },
    };

    for (const auto& c : cases)
    {
        auto& tile = c.feedbackRow ? f (c.head) : e (c.head);
        auto& published = c.feedbackRow ? processor.delay.headFeedbackLevels[(size_t) c.head - 1]
                                        : processor.delay.headOutputLevels[(size_t) c.head - 1];
        auto* counter = new RepaintCounter();
        tile.setCachedComponentImage (counter); // owned by the tile from here
        counter->count = 0;                     // installing it repaints once

        published.set (c.published);
        section.timerCallback();

        EXPECT_EQ (counter->count > 0, c.repaints) << tile.label << " at " << c.published;
        EXPECT_FLOAT_EQ (tile.meterLevel, c.meterAfter) << tile.label << " at " << c.published;
        // Removing the counter lets each case start with a fresh count.
        tile.setCachedComponentImage (nullptr);
    }

    // A tick in which nothing moved repaints nothing at all.
    auto* counter = new RepaintCounter();
    // The counter sits on the whole section, so any repaint the tick triggers anywhere is counted.
    section.setCachedComponentImage (counter);
    counter->count = 0;
    section.timerCallback();
    EXPECT_EQ (counter->count, 0);
    section.setCachedComponentImage (nullptr);
}

TEST_F (TapeHeadsSection, FullMeterGlowsTowardWhite)
{
    set ("EAH3", 1.0f);
    set ("WLH3", 1.0f);
    set ("PH3", 0.0f);
    section.timerCallback();
    // With level 1 and pan 0, this pixel falls inside the lit part of the tile, so it shows the
    // glow.
    const auto quiet = WidgetTest::render (e (3)).getPixelAt (12, 15);

    processor.delay.headOutputLevels[2].set (1.0f / 2.2f);
    section.timerCallback();
    const auto loud = WidgetTest::render (e (3)).getPixelAt (12, 15);

    EXPECT_GT (loud.getBrightness(), quiet.getBrightness() + 0.2f);
    EXPECT_LT (loud.getSaturation(), quiet.getSaturation()) << "toward white, not just brighter orange";
}

TEST_F (TapeHeadsSection, UnknownIdsLeaveTheirAxesUnboundAndShowFullLevel)
{
    PartialProcessor partial;
    // The sparse section takes its published meter levels from the full processor but its bindings
    // from the partial state.
    TapeHeadsSectionComponent sparse (processor, partial.state);
    sparse.setBounds (0, 0, 260, 195);

    auto& tile = sparse.outputHeads[0];
    EXPECT_EQ (tile.levelParameter, nullptr);
    EXPECT_EQ (tile.panParameter, partial.state.getParameter ("PH1"));
    EXPECT_EQ (sparse.feedbackAttachments[0], nullptr);
    EXPECT_NE (sparse.outputAttachments[0], nullptr);

    partial.state.getParameter ("PH1")->setValueNotifyingHost (0.25f);
    tile.showValues = true;
    sparse.timerCallback();
    // With no level parameter the tile shows full level, Vol 100.0. Feedback tile 3 has no pan
    // parameter, so it stays centred at 0.5.
    EXPECT_FLOAT_EQ (tile.displayedLevel, 1.0f);
    EXPECT_FLOAT_EQ (sparse.feedbackHeads[2].displayedPan, 0.5f);
    EXPECT_EQ (tile.valueEditor.getText(), "Vol: 100.0\nPan: -25.0");

    // A drag and the wheel skip the missing axis.
    auto event = WidgetTest::mouseEventFor (tile, { 27.0f, 27.0f });
    tile.mouseDown (event);
    // The expected pan counts this 15.5 px move as 16 px, that is 16 / 77.5 of the range. The
    // unmodified wheel step afterwards targets the missing level and adds nothing.
    tile.mouseDrag (event.withNewPosition (juce::Point<float> (27.0f + 7.75f * 2.0f, 27.0f - 30.0f)));
    tile.mouseUp (event.withNewPosition (juce::Point<float> (27.0f + 7.75f * 2.0f, 27.0f - 30.0f)));
    tile.mouseWheelMove (event, WidgetTest::wheel (0.5f, false));
    EXPECT_NEAR (partial.state.getParameter ("PH1")->getValue(), 0.25f + 16.0f / 77.5f, 1.0e-3f);

    // An unbound toggle still toggles the tile itself.
    auto& unbound = sparse.feedbackHeads[0];
    const auto wasOn = unbound.getToggleState();
    // This tile has no attachment, yet a press and release at the same point still flip its own
    // toggle.
    unbound.mouseDown (WidgetTest::mouseEventFor (unbound, { 20.0f, 20.0f }));
    unbound.mouseUp (WidgetTest::mouseEventFor (unbound, { 20.0f, 20.0f }));
    EXPECT_NE (unbound.getToggleState(), wasOn);
}

TEST_F (TapeHeadsSection, PaintsTheOutputBandOrangeAndTheFeedbackBandPurple)
{
    const auto image = WidgetTest::render (section);
    // x 67 falls in the gap between the first tile (8 to 63) and the second (from 71), so only the
    // band colour shows.
    const auto output = image.getPixelAt (67, 50); // between the first two tiles of each row
    const auto feedback = image.getPixelAt (67, 140);

    EXPECT_GT (output.getRed(), output.getBlue() + 10);
    EXPECT_GT (feedback.getBlue(), feedback.getGreen() + 10);
    // y 190 lies between the panel's 178 px and the 195 px section height, so it must be fully
    // transparent.
    EXPECT_EQ (image.getPixelAt (130, 190).getAlpha(), 0) << "nothing below the panel's 178 px";
}
