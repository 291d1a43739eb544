// Every parameter reaches the engine: through one row of the listener's table, or read
// by the block road itself. A parameter added to the layout without either fails here.

#include <gtest/gtest.h>

#include <map>

#include "ParameterMapping.h"
#include "PluginProcessor.h"

namespace
{
juce::StringArray layoutIds()
{
    juce::ScopedJuceInitialiser_GUI juce;
    VantrelleEchoAudioProcessor p;
    juce::StringArray ids;
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            ids.add (withId->paramID);
    return ids;
}
} // namespace

TEST (ParameterMappingTable, EveryParameterIsMappedOrReadByTheBlockExactlyOnce)
{
    const auto ids = layoutIds();
    ASSERT_EQ (ids.size(), 58);

    std::map<juce::String, int> uses;
    for (const auto& row : ParameterMapping::rows)
        ++uses[*row.id];
    for (const auto* id : ParameterMapping::readByBlock)
        ++uses[*id];

    for (const auto& id : ids)
        EXPECT_EQ (uses[id], 1) << id << " must have exactly one row or one block-road entry";
    for (const auto& [id, count] : uses)
        EXPECT_TRUE (ids.contains (id)) << id << " is in the table but is no parameter";

    for (const auto& row : ParameterMapping::rows)
    {
        EXPECT_EQ (ParameterMapping::find (*row.id), &row);
        const bool perHead = *row.id != row.id->trimCharactersAtEnd ("1234");
        EXPECT_EQ (row.head, perHead ? row.id->getLastCharacter() - '1' : 0) << *row.id;
    }
    EXPECT_EQ (ParameterMapping::find ("NOPE"), nullptr);
}

// The ID list the state reader consults holds the same IDs as the layout, in its order.
TEST (ParameterMappingTable, IdListMatchesTheLayout)
{
    EXPECT_EQ (Parameters::allIds(), layoutIds());
    EXPECT_TRUE (Parameters::isParameterId ("GDT"));
    EXPECT_FALSE (Parameters::isParameterId ("gdt"));
    EXPECT_FALSE (Parameters::isParameterId (""));
}
