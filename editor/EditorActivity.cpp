/*
 * Registers with the shared timer and listens to mouse events over the editor and its children,
 * undoing both on destruction.
 */
#include "EditorActivity.h"

EditorActivity::EditorActivity (juce::Component& editorToWatch, VantrelleEchoAudioProcessor& p)
    : editor (editorToWatch), processor (p)
{
    SharedTimer::addActivitySource (*this);
    editor.addMouseListener (this, true);
}

EditorActivity::~EditorActivity()
{
    editor.removeMouseListener (this);
    SharedTimer::removeActivitySource (*this);
}
