// States and values a VST3 host may hand over, through the built VST3 in the framework's
// own VST3 hosting: a component state whose private-data size (the framework's own
// trailer, "JUCEPrivateData" after a 64-bit size) points outside the state restores
// nothing, nor does a private state whose counts claim more than its bytes hold, and a non-finite parameter value changes nothing, whether it comes through the
// edit controller or through a processed block.

#include <gtest/gtest.h>

#include "HostedPluginTestSupport.h"

#include <limits>
#include <map>

namespace
{
struct Vst3Instance
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    Vst3Instance()
    {
        juce::String error;
        plugin = hosted::load (format, hosted::vst3Bundle(), error);
        if (plugin == nullptr)
            ADD_FAILURE() << error;
    }
};

// The component's state inside the host's state of the instance.
juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

// Hands `component` to the instance as the host's state of it.
void restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& component)
{
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (head, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

// The plug-in's parameter values as its own state blob (the start of the component
// state) holds them: id to the value's text.
std::map<juce::String, juce::String> savedValues (juce::AudioPluginInstance& plugin)
{
    const auto component = componentState (plugin);
    std::map<juce::String, juce::String> values;
    if (component.getSize() < 9)
        return values;
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component.getData(), 4));
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (component.getData()) + 8,
                                              juce::jmin (length, (int) component.getSize() - 8));
    if (auto xml = juce::parseXML (text))
        for (auto* child : xml->getChildIterator())
            values[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
    return values;
}

juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100).startsWith (name))
            return p;
    return nullptr;
}

void runBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> audio (hosted::channelsFor (plugin), hosted::blockSize);
    audio.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (audio, midi);
}
} // namespace

TEST (HostedVst3State, HostileStatesAndValuesChangeNothing)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // A component state: the plug-in's blob, then the framework's trailer with the given
    // private data and private-data size (the data's own size when `size` is 0).
    const auto withPrivateData =
        [] (const juce::MemoryBlock& component, const juce::MemoryBlock& data, juce::uint64 size) {
        const auto blobBytes =
            8 + juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component.getData(), 4)) + 1;
        juce::MemoryOutputStream out;
        out.write (component.getData(), blobBytes);
        out.writeInt64 (0);
        out.write (data.getData(), data.getSize());
        out.writeInt64 ((juce::int64) (size != 0 ? size : data.getSize()));
        out << "JUCEPrivateData";
        return out.getMemoryBlock();
    };

    // The framework's private state, a tree as ValueTree::writeToStream writes it, whose
    // counts claim far more than its bytes hold.
    const auto tree = [] (int numProperties, int numChildren) {
        juce::MemoryOutputStream out;
        out.writeString ("JUCEPrivateData");
        out.writeCompressedInt (numProperties);
        if (numProperties == 1)
        {
            out.writeString ("Bypass");
            out.writeCompressedInt (2);
            out.writeByte (7); // an array, whose element count follows
            out.writeCompressedInt (std::numeric_limits<int>::max());
        }
        out.writeCompressedInt (numChildren);
        return out.getMemoryBlock();
    };

    const struct
    {
        const char* name;
        juce::uint64 privateDataSize; // 0 with no private data: no state, send the value
        float value = 0.0f;           // sent to every parameter of ours
        bool throughABlock = false;   // else through the edit controller alone
        juce::MemoryBlock privateData {};
    } cases[] {
        { "private data of 2^32 + 16 bytes", (juce::uint64 (1) << 32) + 16 },
        { "private data of 2^63 bytes", juce::uint64 (1) << 63 },
        { "private data longer than the state", 100000 },
        { "NaN through the edit controller", 0, nan },
        { "NaN through a processed block", 0, nan, true },
        { "a private tree claiming 2^31 - 1 children", 0, 0.0f, false, tree (0, std::numeric_limits<int>::max()) },
        { "a private tree claiming 2^31 - 1 properties", 0, 0.0f, false, tree (std::numeric_limits<int>::max(), 0) },
        { "a private tree whose value claims 2^31 - 1 elements", 0, 0.0f, false, tree (1, 0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Vst3Instance instance;
        auto* plugin = instance.plugin.get();
        ASSERT_NE (plugin, nullptr);

        auto* delayTime = parameter (*plugin, "Delay Time");
        ASSERT_NE (delayTime, nullptr);
        delayTime->setValueNotifyingHost (0.3f);
        runBlock (*plugin);
        const auto before = savedValues (*plugin);
        ASSERT_EQ (before.size(), 58u);

        if (c.privateDataSize != 0 || c.privateData.getSize() != 0)
        {
            restoreComponentState (*plugin, withPrivateData (componentState (*plugin), c.privateData, c.privateDataSize));
        }
        else
        {
            for (auto* p : plugin->getParameters())
                if (p->getName (100).isNotEmpty() && ! p->getName (100).startsWith ("MIDI CC"))
                    p->setValue (c.value);
            if (c.throughABlock)
                runBlock (*plugin);
        }
        runBlock (*plugin);

        EXPECT_EQ (savedValues (*plugin), before);
    }
}
