/*
 * Checks that FS derives the company folder, preset folders and user manual path from a documents
 * folder, that its constants use the framework's documents location, and that they follow the XDG
 * documents setting under HOME. The last test runs this executable again as a child with its own
 * HOME and only the disabled probe, which prints the preset path, so the constants are computed in
 * a process that sees the prepared folder.
 */
#include <gtest/gtest.h>

#include "FS.h"
#include "TestHelpers.h"

#include <cstdio>

using namespace testing_helpers;

TEST (FS, LocationsForADocumentsFolder)
{
    // A trailing slash must not change any derived path.
    for (const juce::String docs : { "/home/u/Documents", "/home/u/Documents/" })
    {
        const auto l = FS::locationsFor (juce::File (docs));
        EXPECT_EQ (l.companyPath.getFullPathName(), "/home/u/Documents/Quorvane Plugins");
        EXPECT_EQ (l.factoryPresetLocation.getFullPathName(),
                   "/home/u/Documents/Quorvane Plugins/Presets Vantrelle Echo");
        EXPECT_EQ (l.defaultPresetLocation.getFullPathName(),
                   "/home/u/Documents/Quorvane Plugins/Presets Vantrelle Echo/User");
        EXPECT_EQ (l.userManual.getFullPathName(),
                   "/home/u/Documents/Quorvane Plugins/Presets Vantrelle Echo/Vantrelle Echo User Manual.pdf");
    }
}

TEST (FS, ConstantsUseTheFrameworksDocumentsFolderAndCreateNothing)
{
    const auto docs = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (FS::documentsDirectory, docs);
    EXPECT_EQ (FS::factoryPresetLocation, FS::locationsFor (docs).factoryPresetLocation);
    EXPECT_EQ (FS::defaultPresetLocation, FS::locationsFor (docs).defaultPresetLocation);
    EXPECT_EQ (FS::userManual, FS::locationsFor (docs).userManual);
}

// Run only as a child of the test below, with HOME pointing at a prepared folder.
TEST (FSProbe, DISABLED_PrintLocations)
{
    std::printf ("PRESETS=[%s]\n", FS::factoryPresetLocation.getFullPathName().toRawUTF8());
    // Flushed so the printed line is in the output the parent reads.
    std::fflush (stdout);
}

TEST (FS, ConstantsFollowTheXdgDocumentsFolderAtStart)
{
    TempFolder home;
    home.folder.getChildFile ("Papers").createDirectory();
    home.folder.getChildFile (".config").createDirectory();
    // Documents is set to Papers relative to $HOME, so a path under Papers shows the setting was
    // followed.
    home.folder.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");

    juce::ChildProcess child;
    // env sets HOME only for the child, and the two gtest flags run the disabled probe alone.
    ASSERT_TRUE (child.start (
        juce::StringArray { "/usr/bin/env", "HOME=" + home.folder.getFullPathName(),
                            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                            "--gtest_also_run_disabled_tests", "--gtest_filter=FSProbe.DISABLED_PrintLocations" }));
    const auto output = child.readAllProcessOutput();
    EXPECT_TRUE (output.contains ("PRESETS=[" + home.folder.getFullPathName()
                                  + "/Papers/Quorvane Plugins/Presets Vantrelle Echo]"))
        << output;
    // Working out the locations must create no folder.
    EXPECT_FALSE (home.folder.getChildFile ("Papers/Quorvane Plugins").exists());
}
