// Shared helpers of the panel snapshot tool. A sheet is a function that puts components in
// the states worth seeing and calls Snapshots::save for each; it registers itself with
// PANEL_SHEET (name) { ... } in a source file of its own.

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

#include <functional>
#include <vector>

namespace panelsheet
{
class Snapshots
{
public:
    explicit Snapshots (juce::File folderToUse) : folder (std::move (folderToUse)) {}

    // Writes <name>-1x.png and <name>-2x.png of the component's whole bounds.
    void save (juce::Component& component, const juce::String& name)
    {
        for (const auto scale : { 1, 2 })
        {
            const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, (float) scale);
            const auto file = folder.getChildFile (name + "-" + juce::String (scale) + "x.png");
            file.deleteFile();
            juce::FileOutputStream out (file);

            if (image.getWidth() != component.getWidth() * scale || ! out.openedOk()
                || ! juce::PNGImageFormat().writeImageToStream (image, out))
            {
                ++failures;
                std::cerr << "panelsheet: could not render " << file.getFullPathName() << "\n";
                continue;
            }

            std::cout << file.getFullPathName() << "\n";
        }
    }

    int failures = 0;

private:
    juce::File folder;
};

using SheetFunction = std::function<void (Snapshots&)>;

struct Sheet
{
    const char* name;
    SheetFunction render;
};

inline std::vector<Sheet>& registry()
{
    static std::vector<Sheet> sheets;
    return sheets;
}

struct Registration
{
    Registration (const char* name, SheetFunction render) { registry().push_back ({ name, std::move (render) }); }
};
} // namespace panelsheet

#define PANEL_SHEET_CAT2(a, b) a##b
#define PANEL_SHEET_CAT(a, b) PANEL_SHEET_CAT2 (a, b)
#define PANEL_SHEET(sheetName)                                                                                   \
    static void PANEL_SHEET_CAT (renderSheet_, __LINE__) (panelsheet::Snapshots&);                               \
    static const panelsheet::Registration PANEL_SHEET_CAT (registration_,                                        \
                                                           __LINE__) (sheetName,                                 \
                                                                      PANEL_SHEET_CAT (renderSheet_, __LINE__)); \
    static void PANEL_SHEET_CAT (renderSheet_, __LINE__) (panelsheet::Snapshots & snapshots)
