/*
 * Draws a component through a kept image at whole-number pixel scales. paint renders the component
 * and its children once into an image of physical-pixel size, marks it valid and copies it back
 * scaled down. Repaints of the component reach invalidate or invalidateAll, which only clear the
 * flag, so the next paint redraws the image. releaseResources drops the image. BackgroundPicture's
 * copy applies the same downscale after moving to its area's origin.
 */
#include "PictureCache.h"

void PictureCache::attachTo (juce::Component& component)
{
    component.setCachedComponentImage (new PictureCache (component));
}

void PictureCache::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto wholeScale = juce::roundToInt (scale);
    const auto bounds = owner.getLocalBounds();

    // Any fractional scale, partial transparency or empty bounds bypasses the cache. For example,
    // a scale of 1.5 rounds to 2, is 0.5 away, and the component paints itself.
    if (wholeScale < 1 || std::abs (scale - (float) wholeScale) > 1.0e-4f || owner.getAlpha() < 1.0f || bounds.isEmpty())
    {
        owner.paintEntireComponent (g, false);
        return;
    }

    const auto imageBounds = bounds * wholeScale;

    if (image.getBounds() != imageBounds)
    {
        image = juce::Image (juce::Image::ARGB, imageBounds.getWidth(), imageBounds.getHeight(), true);
        valid = false;
    }

    if (! valid)
    {
        image.clear (image.getBounds());
        juce::Graphics imageGraphics (image);
        imageGraphics.addTransform (juce::AffineTransform::scale ((float) wholeScale));
        owner.paintEntireComponent (imageGraphics, true);
        valid = true;
    }

    // An opaque colour makes the image copy at full opacity.
    g.setColour (juce::Colours::black);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / (float) wholeScale));
}

bool PictureCache::invalidateAll()
{
    valid = false;
    return true;
}

bool PictureCache::invalidate (const juce::Rectangle<int>& area)
{
    if (area.intersects (owner.getLocalBounds()))
        valid = false;

    return true;
}

void PictureCache::releaseResources()
{
    image = {};
    valid = false;
}

void BackgroundPicture::copyInto (juce::Graphics& g) const
{
    g.setColour (juce::Colours::black);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / (float) imageScale)
                                       .translated ((float) imageArea.getX(), (float) imageArea.getY()));
}
