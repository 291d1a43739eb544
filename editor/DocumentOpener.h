#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Hands a document (the user guide) to the desktop's document handler.
//
// On Linux the framework's own opener runs the path through "/bin/sh -c", where shell
// characters in a folder name would run as commands and a file with the execute bit would
// be executed. So there the document is opened only when it is a regular file, and always
// as one argument of "xdg-open", started without a shell. Elsewhere the system's document
// opener is used as it is.
namespace DocumentOpener
{
// Starts a program from an argument list (the program first), without a shell. Returns
// whether it started.
using ProgramStarter = std::function<bool (const juce::StringArray& arguments)>;

// True when the path names a regular file (symbolic links followed): no folder, device,
// pipe or socket.
bool isRegularFile (const juce::File& file);

// The argument list that opens the document, or an empty list when it must not be opened
// (Linux: {"xdg-open", full path} for a regular file).
juce::StringArray commandFor (const juce::File& document);

// Opens the document. On Linux the starter gets the list from commandFor (nothing is
// started when it is empty); elsewhere the starter is not used. Returns whether an opener
// was started.
bool open (const juce::File& document, const ProgramStarter& startProgram);

// Opens the document with the default starter: a child process that is kept until it
// ends, so it never lingers as a zombie. Message thread.
bool open (const juce::File& document);

// The default starter (message thread).
bool startAndReap (const juce::StringArray& arguments);

// Children started by startAndReap that have not ended yet (for tests).
int numChildrenRunning();
} // namespace DocumentOpener
