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

private:
    juce::Component& owner;
    juce::Image image;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureCache)
};

// A picture that changes only with the component's size (a background), kept in an image
// at the pixel scale it is drawn at and copied into the area being drawn again. Used only
// at a whole-number pixel scale, where the copy lands on whole pixels; at other scales the
// picture is drawn directly. Best for a component whose repaints come in few rectangles:
// the copy is clipped to them through an edge table of the picture's size.
class BackgroundPicture
{
public:
    // Draws what paintPicture draws within area (component coordinates), from the image
    // kept while the area and the scale stay the same.
    template <typename PaintFunction>
    void draw (juce::Graphics& g, juce::Rectangle<int> area, PaintFunction&& paintPicture)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto wholeScale = juce::roundToInt (scale);

        if (wholeScale < 1 || std::abs (scale - (float) wholeScale) > 1.0e-4f || area.isEmpty())
        {
            paintPicture (g);
            return;
        }

        if (! image.isValid() || wholeScale != imageScale || area != imageArea)
        {
            image = juce::Image (juce::Image::ARGB, area.getWidth() * wholeScale, area.getHeight() * wholeScale, true);
            imageScale = wholeScale;
            imageArea = area;

            juce::Graphics imageGraphics (image);
            imageGraphics.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                                            .scaled ((float) wholeScale));
            paintPicture (imageGraphics);
        }

        copyInto (g);
    }

    // Drops the image: the next draw paints the picture again.
    void invalidate() { image = {}; }

private:
    void copyInto (juce::Graphics&) const;

    juce::Image image;
    int imageScale = 0;
    juce::Rectangle<int> imageArea;
};
