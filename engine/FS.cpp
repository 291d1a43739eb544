#include "FS.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace FS
{
namespace
{
// The file whose path is the folder's full path with a trailing separator, then `name`.
juce::File inside (const juce::File& folder, const juce::String& name)
{
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
}
} // namespace

Locations locationsFor (const juce::File& documents)
{
    Locations l;
    l.documentsDirectory = documents;
    l.companyPath = inside (documents, companySubfolder);
    l.factoryPresetLocation = inside (l.companyPath, pluginPresetsSubfolder);
    l.defaultPresetLocation = inside (l.factoryPresetLocation, userPresets);
    l.userManual = inside (l.factoryPresetLocation, userManualName);
    return l;
}

const Locations& locations()
{
    static const Locations l = locationsFor (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    return l;
}

namespace
{
#if JUCE_WINDOWS
using FileInfo = struct _stat64;

bool lookAt (const juce::String& path, FileInfo& info) { return ::_wstat64 (path.toWideCharPointer(), &info) == 0; }
bool lookAt (int fd, FileInfo& info) { return ::_fstat64 (fd, &info) == 0; }
bool isRegular (const FileInfo& info) { return (info.st_mode & _S_IFMT) == _S_IFREG; }

int openForReading (const juce::String& path)
{
    return ::_wopen (path.toWideCharPointer(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long long readSome (int fd, void* buffer, int bytes) { return ::_read (fd, buffer, (unsigned int) bytes); }
void closeFile (int fd) { ::_close (fd); }
#else
using FileInfo = struct stat;

bool lookAt (const juce::String& path, FileInfo& info) { return ::stat (path.toRawUTF8(), &info) == 0; }
bool lookAt (int fd, FileInfo& info) { return ::fstat (fd, &info) == 0; }
bool isRegular (const FileInfo& info) { return S_ISREG (info.st_mode); }

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
int openForReading (const juce::String& path)
{
    return ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

long long readSome (int fd, void* buffer, int bytes) { return (long long) ::read (fd, buffer, (size_t) bytes); }
void closeFile (int fd) { ::close (fd); }
#endif

ReadResult check (const FileInfo& info, juce::int64 maxBytes)
{
    if (! isRegular (info))
        return ReadResult::notRegularFile;

    return (juce::int64) info.st_size > maxBytes ? ReadResult::tooBig : ReadResult::ok;
}

// Reads to the end of the file, refusing it once it holds more than maxBytes.
ReadResult readAll (int fd, juce::MemoryBlock& data, juce::int64 maxBytes)
{
    constexpr int chunkBytes = 1 << 16;
    juce::HeapBlock<char> chunk (chunkBytes);
    juce::int64 total = 0;

    for (;;)
    {
        const auto wanted = (int) juce::jmin ((juce::int64) chunkBytes, maxBytes + 1 - total);
        const auto got = readSome (fd, chunk.get(), wanted);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return ReadResult::failed;
        }

        if (got == 0)
            return ReadResult::ok;

        total += got;
        if (total > maxBytes)
            return ReadResult::tooBig;

        data.append (chunk.get(), (size_t) got);
    }
}
} // namespace

ReadResult readRegularFile (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes)
{
    data.reset();
    const auto path = file.getFullPathName();
    FileInfo info {};

    if (path.isEmpty() || ! lookAt (path, info))
        return ReadResult::missing;

    // Nothing but a regular file within the limit is even opened: opening a device can
    // have effects of its own.
    if (const auto before = check (info, maxBytes); before != ReadResult::ok)
        return before;

    const int fd = openForReading (path);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::missing : ReadResult::failed;

    // The entry may have been replaced since it was looked at: what counts is what was
    // opened.
    auto result = lookAt (fd, info) ? check (info, maxBytes) : ReadResult::failed;

    if (result == ReadResult::ok)
        result = readAll (fd, data, maxBytes);

    closeFile (fd);

    if (result != ReadResult::ok)
        data.reset();

    return result;
}
} // namespace FS
