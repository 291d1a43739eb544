// Collects the areas a component asks to repaint. Installed on a component as its cached
// image, it sees every repaint of that component and of its children (theirs reach it on
// their way to the top-level component) and keeps them from going further, so a test or
// benchmark can paint exactly what was asked for, when it chooses. It can also count the
// requests, each one, however their areas overlap.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::RectangleList<int>& areaToFill, int* requestsToCount = nullptr)
        : area (areaToFill), requests (requestsToCount)
    {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate ({ 0, 0, 1 << 16, 1 << 16 }); }
    bool invalidate (const juce::Rectangle<int>& r) override
    {
        area.add (r);
        if (requests != nullptr)
            ++*requests;
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int>& area;
    int* requests;
};

// The component painted whole, at its own size, as a repaint of all of it would paint it.
inline juce::Image fullPaintOf (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// Whether two pictures of the same size agree in every pixel.
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Shows a component that ticks on its own timer at width x height with the timer stopped,
// so that the test calls its ticks.
template <typename TickingComponent>
void showWithoutTimer (TickingComponent& c, int width, int height)
{
    c.stopTimer();
    c.setBounds (0, 0, width, height);
    c.setVisible (true);
}
