// The tests' own temporary folders: test programs run in parallel, and two of them must
// never be handed the same folder (the first to finish would delete the other's files).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "TestHelpers.h"

using testing_helpers::TempFolder;

TEST (TestFolders, FoldersMadeAtTheSameMomentAreNeverShared)
{
    constexpr int threads = 8, foldersPerThread = 25;
    std::vector<std::vector<std::unique_ptr<TempFolder>>> made (threads);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            ++ready;
            while (ready.load() < threads)
                std::this_thread::yield();

            for (int i = 0; i < foldersPerThread; ++i)
                made[(size_t) t].push_back (std::make_unique<TempFolder>());
        });

    for (auto& w : workers)
        w.join();

    std::set<juce::String> paths;

    for (const auto& perThread : made)
        for (const auto& f : perThread)
        {
            EXPECT_TRUE (f->folder.isDirectory());
            paths.insert (f->folder.getFullPathName());
        }

    EXPECT_EQ (paths.size(), (size_t) (threads * foldersPerThread));
}
