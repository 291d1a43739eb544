// The menu bar in its states: the starting name, a long name, a marked name, a pressed
// button, and its presets popup drawn item by item with the bar's look.

#include "PanelSheet.h"

#include "MenuBar.h"
#include "PluginProcessor.h"

namespace
{
// The popup's look, drawn into a component: background, then each item at the framework's
// standard item height, the second one highlighted.
class PopupPicture : public juce::Component
{
public:
    PopupPicture (juce::LookAndFeel& lookAndFeelToUse, juce::StringArray itemTexts)
        : lf (lookAndFeelToUse), texts (std::move (itemTexts))
    {
        setSize (160, 8 + 22 * texts.size());
    }

    void paint (juce::Graphics& g) override
    {
        lf.drawPopupMenuBackground (g, getWidth(), getHeight());
        auto area = getLocalBounds().reduced (0, 4);

        for (int i = 0; i < texts.size(); ++i)
        {
            const bool separator = texts[i].isEmpty();
            const auto row = area.removeFromTop (separator ? 8 : 22);
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (row.getPosition());
            lf.drawPopupMenuItem (g, row.withZeroOrigin(), separator, true, i == 1, false, i < 2, texts[i], {}, nullptr,
                                  nullptr);
        }
    }

private:
    juce::LookAndFeel& lf;
    juce::StringArray texts;
};
} // namespace

PANEL_SHEET ("menubar")
{
    VantrelleEchoAudioProcessor processor;
    MenuBar bar (processor, processor.apvts);
    snapshots.save (bar, "menubar-default");

    bar.presetNameChanged ("A rather long preset name that does not fit into the name field at all");
    snapshots.save (bar, "menubar-long-name");

    bar.presetNameChanged ("Warm Tape*");
    for (auto* child : bar.getChildren())
        if (child->getName() == "Presets button")
            if (auto* button = dynamic_cast<juce::Button*> (child))
                button->setState (juce::Button::buttonDown);
    snapshots.save (bar, "menubar-presets-pressed");

    PopupPicture popup (bar.getLookAndFeel(), { "Factory", "User", "", "Randomize", "Default" });
    snapshots.save (popup, "menubar-popup");
}
