#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a component's picture (with its children) in an image and copies it when the
// component is drawn again because something under or over it moved; the picture is
// redrawn only after the component or a child repaints itself.
//
// Used only at a whole-number pixel scale (100 %, 200 %), where the copy lands on whole
// pixels and gives the picture the component would draw itself. At any other scale the
// component draws itself as usual, so nothing shifts or blurs by a fraction of a pixel.
class PictureCache : public juce::CachedComponentImage
{
public:
    explicit PictureCache (juce::Component& ownerToDraw) : owner (ownerToDraw) {}

    // Gives the component a cache of this kind.
    static void attachTo (juce::Component&);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>&) override;
    void releaseResources() override;

    // True while the picture held matches the component (for tests).
    bool isPictureValid() const noexcept { return valid && image.isValid(); }

private:
    juce::Component& owner;
    juce::Image image;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureCache)
};
