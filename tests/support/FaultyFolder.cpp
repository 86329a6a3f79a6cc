/*
 * Registers a SQLite VFS that wraps the default one and takes its place as the default. xOpen puts
 * a WrappedFile in front of each real file, and the file methods forward to that real file, except
 * that xWrite may answer that the disk is full and xOpen may refuse to create a file. The
 * FaultyFolder object holds nothing itself: folder, fault and counters live in one static State,
 * which the SQLite callbacks share.
 */
#include "support/FaultyFolder.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace dorvask::test {

namespace {

constexpr const char* kName = "dorvask-faulty-folder";

struct State
{
    sqlite3_vfs* original = nullptr;
    sqlite3_vfs shim{};
    std::mutex folderMutex;
    QByteArray folder;
    std::atomic<FaultyFolder::Fault> fault{FaultyFolder::Fault::None};
    std::atomic<int> refusals{0};
    std::atomic<int> lastErrno{0};
    bool installed = false;
};

State& state()
{
    static State s;
    return s;
}

// Our header in front of the real file, which SQLite's allocation holds right after it.
struct WrappedFile
{
    // Must stay first: SQLite passes a sqlite3_file pointer, which is cast back to WrappedFile.
    sqlite3_file base;
    // Decided once in xOpen, so a later setFolder() does not affect files already open.
    bool inFolder;
};

// The header's size rounded up to the strictest alignment, so that the real file behind it is
// aligned: with an alignment of 16, a size of 16 stays 16 and 24 becomes 32.
constexpr std::size_t kRealOffset = (sizeof(WrappedFile) + alignof(std::max_align_t) - 1) /
                                    alignof(std::max_align_t) * alignof(std::max_align_t);

sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
}

bool inFolder(const char* name)
{
    State& s = state();
    std::lock_guard lock(s.folderMutex);
    const QByteArray& folder = s.folder;
    // SQLite passes a null name for temporary files. The folder ends in a slash, so /tmp/a/ does
    // not match /tmp/ab/x.db.
    return name != nullptr && !folder.isEmpty() &&
           std::strncmp(name, folder.constData(), std::size_t(folder.size())) == 0;
}

int xClose(sqlite3_file* f)
{
    sqlite3_file* r = real(f);
    const int rc = r->pMethods != nullptr ? r->pMethods->xClose(r) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}
int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    // The fault is read at each write, so it also reaches files opened before it was set.
    if (reinterpret_cast<WrappedFile*>(f)->inFolder &&
        state().fault.load() == FaultyFolder::Fault::Full) {
        ++state().refusals;
        state().lastErrno = ENOSPC;
        // What the system's file layer answers on ENOSPC.
        return SQLITE_FULL;
    }
    return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags)
{
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

// Version 1: no shared memory and no memory mapping, which a rollback journal does not need.
const sqlite3_io_methods kMethods = {1,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};

int xOpen(sqlite3_vfs* /*vfs*/, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    State& s = state();
    auto* wrapped = reinterpret_cast<WrappedFile*>(file);
    // SQLite calls xClose whenever the methods are set, even after a failed open, so a refusal
    // below must leave them null.
    wrapped->base.pMethods = nullptr;
    wrapped->inFolder = inFolder(name);
    // Only creation is refused: an existing file passes even with the create flag, while a new
    // journal beside it does not.
    if (wrapped->inFolder && s.fault.load() == FaultyFolder::Fault::ReadOnly &&
        (flags & SQLITE_OPEN_CREATE) != 0 && !QFileInfo::exists(QString::fromUtf8(name))) {
        ++s.refusals;
        s.lastErrno = EACCES;
        // What the system's file layer answers when a journal cannot be made in the folder.
        const int journals = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;
        return (flags & journals) != 0 ? SQLITE_READONLY_DIRECTORY : SQLITE_CANTOPEN;
    }
    s.lastErrno = 0;
    sqlite3_file* r = real(file);
    // Cleared so that pMethods is null below if the original refuses without touching it.
    std::memset(r, 0, std::size_t(s.original->szOsFile));
    const int rc = s.original->xOpen(s.original, name, r, flags, outFlags);
    // Follows the real file rather than rc, because a failed open that set methods must still be
    // closed.
    if (r->pMethods != nullptr)
        wrapped->base.pMethods = &kMethods;
    return rc;
}

int xGetLastError(sqlite3_vfs* /*vfs*/, int size, char* text)
{
    State& s = state();
    // A refused operation never reached the system, so its own error code answers here until the
    // next forwarded open clears it.
    if (const int code = s.lastErrno.load(); code != 0)
        return code;
    return s.original->xGetLastError != nullptr ? s.original->xGetLastError(s.original, size, text)
                                                : 0;
}

} // namespace

FaultyFolder::FaultyFolder()
{
    State& s = state();
    if (s.installed)
        return;
    s.original = sqlite3_vfs_find(nullptr);
    if (s.original == nullptr)
        return;
    {
        std::lock_guard lock(s.folderMutex);
        s.folder.clear();
    }
    s.fault = Fault::None;
    s.refusals = 0;
    s.lastErrno = 0;
    // The copy keeps the original's other functions and its pAppData; only the fields set below
    // differ.
    s.shim = *s.original;
    s.shim.zName = kName;
    s.shim.pNext = nullptr;
    // SQLite allocates this many bytes per file, room for both parts: an offset of 16 and an
    // original of 100 give 116.
    s.shim.szOsFile = int(kRealOffset) + s.original->szOsFile;
    s.shim.xOpen = xOpen;
    s.shim.xGetLastError = xGetLastError;
    s.installed = sqlite3_vfs_register(&s.shim, 1) == SQLITE_OK;
}

FaultyFolder::~FaultyFolder()
{
    State& s = state();
    if (!s.installed)
        return;
    s.fault = Fault::None;
    // Connections opened meanwhile keep using it; the shim itself stays valid (it is static),
    // only the default goes back.
    sqlite3_vfs_register(s.original, 1);
    // Comes last, because removing the VFS while it is the default would leave SQLite to choose
    // another.
    sqlite3_vfs_unregister(&s.shim);
    s.installed = false;
}

void FaultyFolder::setFolder(const QString& folder)
{
    State& s = state();
    std::lock_guard lock(s.folderMutex);
    // canonicalPath() resolves symbolic links, since names are compared as plain text.
    s.folder = QFile::encodeName(QDir(folder).canonicalPath()) + '/';
}

void FaultyFolder::setFault(Fault fault)
{
    state().fault = fault;
}

bool FaultyFolder::isInstalled() const
{
    return state().installed;
}

int FaultyFolder::refusals() const
{
    return state().refusals.load();
}

} // namespace dorvask::test
