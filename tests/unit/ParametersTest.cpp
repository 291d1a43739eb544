/*
 * Checks the processor's parameter layout against a hand-written table of 58 expected rows, in
 * host order: ID, name, type, range, skew and default of each. expectedRows builds the table from
 * eight global rows, 24 per-head rows made by a helper for heads 1 to 4, and 26 further rows. The
 * fixture builds one processor per test. Further tests check that centre skews put given values at
 * half travel, that the named constants in Parameters match the layout defaults, and that
 * addListenerToAllParameters reaches every parameter.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include <cmath>

namespace
{
// Picks which type-specific checks a row gets: the float range, only the switch type, or the
// choice list and index.
enum class Kind
{
    Float,
    Bool,
    Choice
};

// One expected parameter; fields that a row's kind does not use hold filler values that are never
// compared.
struct Row
{
    juce::String id;
    juce::String name;
    Kind kind;
    float start, end, interval, skew; // float parameters only
    // Compared in plain units after convertFrom0to1, so a switch that is on is stored as 1 and a
    // choice as its index, e.g. 4 for "1/4" in the sync list.
    float defaultValue;               // plain value; 0/1 for switches, index for choices
    juce::StringArray choices;
};

Row floatRow (const juce::String& id, const juce::String& name, float start, float end, float interval, float skew,
              float def)
{
    return { id, name, Kind::Float, start, end, interval, skew, def, {} };
}

Row boolRow (const juce::String& id, const juce::String& name, bool def)
{
    // The 0..1 range given here is never checked; a switch is only checked for its type and its
    // default.
    return { id, name, Kind::Bool, 0, 1, 1, 1, def ? 1.0f : 0.0f, {} };
}

Row choiceRow (const juce::String& id, const juce::String& name, juce::StringArray choices, int def)
{
    // The index is kept as a float so every kind compares its default the same way; the choice
    // check casts it back to int for getIndex.
    return { id, name, Kind::Choice, 0, 0, 1, 1, (float) def, std::move (choices) };
}

std::vector<Row> expectedRows()
{
    // Twelve divisions; index 4 in this list is "1/4", the default given to SYNCDIV below.
    const juce::StringArray syncDivisions { "1/8 T", "1/8", "1/8 Dot", "1/4 T", "1/4",    "1/4 Dot",
                                            "1/2 T", "1/2", "1/2 Dot", "1 Bar", "2 Bars", "4 Bars" };
    // The eight global rows, which come first in host order.
    std::vector<Row> rows {
        floatRow ("IG", "IN Gain (dB)", -60, 18, 0.1f, 0.769231f, 0),
        boolRow ("SYNCACTIVE", "Sync", true),
        choiceRow ("SYNCDIV", "Sync Division", syncDivisions, 4),
        floatRow ("GDT", "Delay Time (ms)", 1, 20000, 0.01f, 0.3f, 500),
        floatRow ("GTS", "Tap Spacing", 1, 9, 0.001f, 1, 3),
        floatRow ("GDL", "Dry Level (dB)", -60, 18, 0.1f, 0.769231f, 0),
        floatRow ("GWL", "Delay Level (dB)", -60, 18, 0.1f, 0.769231f, 0),
        floatRow ("GFBL", "Fb Level (%)", 0, 120, 0.01f, 1, 100),
    };

    // Appends four rows for heads 1 to 4: the ID is the prefix plus the head number and the name
    // is the number plus the suffix, so "FBH" gives FBH1 "1 Fb Vol" through FBH4 "4 Fb Vol". The
    // head number is passed on so a row can depend on it.
    const auto perHead = [&rows] (const char* prefix, const char* suffix, auto makeRow) {
        for (int h = 1; h <= 4; ++h)
            rows.push_back (makeRow (juce::String (prefix) + juce::String (h), juce::String (h) + suffix, h));
    };
    // The order of these six calls sets the host order: all four FBH rows, then all four WLH rows,
    // and so on.
    perHead ("FBH", " Fb Vol", [&] (auto id, auto name, int) { return floatRow (id, name, 0, 100, 0.1f, 1, 50); });
    perHead ("WLH", " Out Vol", [&] (auto id, auto name, int) { return floatRow (id, name, 0, 100, 0.1f, 1, 50); });
    perHead ("FBPH", " Fb Pan", [&] (auto id, auto name, int) { return floatRow (id, name, -50, 50, 0.1f, 1, 0); });
    perHead ("PH", " Out Pan", [&] (auto id, auto name, int) { return floatRow (id, name, -50, 50, 0.1f, 1, 0); });
    // Only head 4 has its switches on by default (h == 4); heads 1 to 3 start off.
    perHead ("FBAH", " Fb On", [&] (auto id, auto name, int h) { return boolRow (id, name, h == 4); });
    perHead ("EAH", " Out On", [&] (auto id, auto name, int h) { return boolRow (id, name, h == 4); });

    // The last 26 rows, appended after the 24 per-head rows, ending with OG and BYPASS.
    const std::vector<Row> rest {
        choiceRow ("DMW", "LFO Shape", { "Sine", "Triangle", "Tape", "Step Random", "Smooth Random" }, 1),
        floatRow ("DMSO", "LFO Stereo", 0, 360, 1, 1, 180),
        floatRow ("DMR", "LFO Rate (Hz)", 0.1f, 3500, 0.01f, 0.1054817f, 0.25f),
        floatRow ("DMD", "LFO Depth (ms)", 0, 60, 0.01f, 0.3f, 0),
        floatRow ("HIPASS", "TONE Hipass", 20, 2000, 0.1f, 0.4199159f, 80),
        floatRow ("LOWPASS", "TONE Lowpass", 20, 20000, 0.1f, 0.2998515f, 4500),
        floatRow ("DRIVE", "TONE Drive (dB)", 0, 12, 0.1f, 1, 0),
        boolRow ("EXTSC", "COMP Ext Source", false),
        floatRow ("DUCKT", "COMP Thr (dB)", -60, 0, 0.1f, 0.4f, -24),
        floatRow ("DUCKD", "COMP Depth (%)", 0, 100, 0.1f, 0.4f, 0),
        floatRow ("DUCKA", "COMP Atk (ms)", 10, 1000, 0.1f, 0.2f, 10),
        floatRow ("DUCKR", "COMP Rel (ms)", 10, 1500, 0.1f, 0.25f, 200),
        floatRow ("RDW", "REV Mix", 0, 100, 0.1f, 1, 10),
        floatRow ("RDC", "REV Decay (s)", 0.1f, 20, 0.01f, 0.6f, 2.5f),
        floatRow ("RDIFF", "REV Diffuse", 0.2f, 0.75f, 0.001f, 1, 0.7f),
        floatRow ("RSIZEF", "REV Size", 0, 1, 0.001f, 1, 0.6f),
        floatRow ("RHP", "REV Highpass", 20, 2000, 1, 0.5f, 90),
        floatRow ("RLP", "REV Lowpass", 200, 20000, 1, 0.4f, 4800),
        floatRow ("RMR", "REV Mod Rate", 0.1f, 3.5f, 0.001f, 0.7f, 1),
        floatRow ("RMD", "REV Mod Depth", 0.4f, 1, 0.001f, 1, 0.5f),
        choiceRow ("RR", "REV Routing", { "PRE", "POST", "END" }, 2),
        floatRow ("GLIDE", "Glide (ms)", 10, 1500, 1, 0.3365597f, 200),
        choiceRow ("OPMODE", "Play Mode", { "Default", "MIDI", "MIDI Instr." }, 0),
        boolRow ("SAFE", "SAFE Mode", true),
        floatRow ("OG", "OUT Gain  (dB)", -60, 18, 0.1f, 0.769231f, 0),
        boolRow ("BYPASS", "BYPASS", false),
    };
    rows.insert (rows.end(), rest.begin(), rest.end());
    return rows;
}

struct ParameterTable : ::testing::Test
{
    // Declared before the processor, so it is constructed first and destroyed last, as C++ orders
    // members by declaration.
    juce::ScopedJuceInitialiser_GUI juce;
    VantrelleEchoAudioProcessor processor;
};
} // namespace

TEST_F (ParameterTable, EveryParameterMatchesItsRowInHostOrder)
{
    const auto rows = expectedRows();
    const auto& params = processor.getParameters();
    // Both sizes are asserted first, so the index loop can never read past either list.
    ASSERT_EQ (rows.size(), 58u);
    ASSERT_EQ (params.size(), 58);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        // The trace gives a 1-based host index with the expected ID, so a failure names the slot
        // that went wrong.
        SCOPED_TRACE (juce::String ("host index ") + juce::String ((int) i + 1) + ", expected " + row.id);

        // An ASSERT failure here ends the whole test, because every later check needs this
        // pointer.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[(int) i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, row.id);
        EXPECT_EQ (withId->getVersionHint(), 0);
        // A maximum length of 1000 is large enough that no name is shortened before it is
        // compared.
        EXPECT_EQ (withId->getName (1000), row.name);
        EXPECT_EQ (withId->getLabel(), juce::String());
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_FALSE (withId->isOrientationInverted());

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (withId);
        ASSERT_NE (ranged, nullptr);
        // Both the declared default and the current value are checked, so a fresh processor must
        // hold every default.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getValue()), row.defaultValue);

        switch (row.kind)
        {
            case Kind::Float:
            {
                auto* p = dynamic_cast<juce::AudioParameterFloat*> (withId);
                ASSERT_NE (p, nullptr);
                EXPECT_EQ (p->range.start, row.start);
                EXPECT_EQ (p->range.end, row.end);
                EXPECT_EQ (p->range.interval, row.interval);
                // The table gives skews to about seven digits, so the skew is compared within 5e-7
                // and not exactly.
                EXPECT_NEAR (p->range.skew, row.skew, 5e-7f);
                EXPECT_FALSE (p->range.symmetricSkew);
                break;
            }
            case Kind::Bool: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (withId), nullptr); break;
            case Kind::Choice:
            {
                auto* p = dynamic_cast<juce::AudioParameterChoice*> (withId);
                ASSERT_NE (p, nullptr);
                EXPECT_EQ (p->choices, row.choices);
                EXPECT_EQ (p->getIndex(), (int) row.defaultValue);
                break;
            }
        }
    }
}

TEST_F (ParameterTable, CentreSkewsPutTheCentreAtMidTravel)
{
    const struct
    {
        const char* id;
        float centre;
    } centres[] { { "DMR", 5.0f }, { "HIPASS", 400.0f }, { "LOWPASS", 2000.0f }, { "GLIDE", 200.0f } };

    for (const auto& c : centres)
    {
        // getParameter gives a ranged parameter; the cast exposes the float range and fails on a
        // missing ID or a non-float parameter.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (processor.apvts.getParameter (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_NEAR (p->range.convertTo0to1 (c.centre), 0.5f, 1e-5f) << c.id;
    }
}

TEST_F (ParameterTable, ConstantsAgreeWithTheLayout)
{
    using namespace Parameters;
    // Pairs each named ID constant with its default constant; switch defaults become 0 or 1 and
    // choice indices become floats, so all are compared as plain values. For the per-head
    // parameters only some heads are sampled.
    const struct
    {
        juce::String id;
        float value;
    } defaults[] {
        { nameInGain, defaultInGain },
        { nameSyncActive, defaultSyncActive ? 1.0f : 0.0f },
        { nameSyncDivision, (float) defaultSyncDivision },
        { nameGlobal_DelayTime, defaultGlobalDelayTime },
        { nameGlobal_TimeSpacing, defaultTimeSpacing },
        { nameGlobal_DryLevel, defaultGlobalDryLevel },
        { nameGlobal_WetLevel, defaultGlobalWetLevel },
        { nameGlobal_FeedbackLevel, defaultGlobalFeedbackLevel },
        { nameFeedback_Head1, defaultFeedback_Head1 },
        { nameFeedback_Head4, defaultFeedback_Head4 },
        { nameWetLevel_Head2, defaultWetLevel_Head2 },
        { nameFeedbackPan_Head3, defaultFeedbackPan_Head3 },
        { namePan_Head4, defaultPan_Head4 },
        { nameFeedbackActive_Head1, defaultFeedbackActive_Head1 },
        { nameFeedbackActive_Head4, defaultFeedbackActive_Head4 },
        { nameEchoActive_Head3, defaultEchoActive_Head3 },
        { nameEchoActive_Head4, defaultEchoActive_Head4 },
        { nameDelayModStereoOffset, defaultDelayModStereoOffset },
        { nameDelayModRate, defaultDelayModRate },
        { nameDelayModDepth, defaultDelayModDepth },
        { nameTapeHipass, defaultTapeHipass },
        { nameTapeLowpass, defaultTapeLowpass },
        { nameTapeDrive, defaultTapeDrive },
        { nameExternalSidechain, defaultExternalSc },
        { nameDuckThreshold, defaultDuckThreshold },
        { nameDuckDepth, defaultDuckDepth },
        { nameDuckAttack, defaultDuckAttack },
        { nameDuckRelease, defaultDuckRelease },
        { nameRevDryWet, defaultRevDryWet },
        { nameRevDecay, defaultRevDecay },
        { nameRevDiffusion, defaultRevDiffusion },
        { nameRevSize, defaultRevSize },
        { nameRevHipass, defaultRevHipass },
        { nameRevLowpass, defaultRevLowpass },
        { nameRevModRate, defaultRevModRate },
        { nameRevModDepth, defaultRevModDepth },
        { nameRevRouting, (float) defaultRevRouting },
        { nameGlideTime, defaultGlideTime },
        { nameOperationMode, (float) defaultOperationMode },
        { nameSafeMode, defaultSafeMode ? 1.0f : 0.0f },
        { nameOutGain, defaultOutGain },
    };

    for (const auto& d : defaults)
    {
        auto* p = processor.apvts.getParameter (d.id);
        ASSERT_NE (p, nullptr) << d.id;
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), d.value) << d.id;
    }

    // Only the size of the sync list is checked here; its contents are already checked through
    // SYNCDIV's choices.
    EXPECT_EQ (syncDivisions.size(), 12);
    EXPECT_EQ (modeChoices, juce::StringArray ({ "Default", "MIDI", "MIDI Instr." }));
    EXPECT_EQ (routingChoices, juce::StringArray ({ "PRE", "POST", "END" }));
}

TEST (ParameterListeners, AddListenerToAllParametersHearsEveryParameter)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // This test uses its own initialiser and processor instead of the fixture.
    VantrelleEchoAudioProcessor processor;

    struct Recorder : juce::AudioProcessorValueTreeState::Listener
    {
        juce::StringArray heard;
        // addIfNotAlreadyThere counts each ID once however often it is notified, so the final size
        // is the number of distinct parameters heard.
        void parameterChanged (const juce::String& id, float) override { heard.addIfNotAlreadyThere (id); }
    } recorder;

    Parameters::addListenerToAllParameters (processor.apvts, &recorder);

    // Moves each value to the far end from where it is, 1 for a value up to 0.5 and 0 above it, so
    // the new value always differs from the old one and a notification is due.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (p->getValue() > 0.5f ? 0.0f : 1.0f);

    EXPECT_EQ (recorder.heard.size(), 58);

    // The recorder is declared after the processor, so it is destroyed first; removing it from
    // every ID means the state no longer points to it at that time.
    for (auto* p : processor.getParameters())
        processor.apvts.removeParameterListener (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID,
                                                 &recorder);
}
