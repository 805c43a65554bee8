// What differs between the platforms the program runs on, each behind one small function.
#include "Platform.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#include <sql.h>
#include <sqlext.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

QString defaultConfigFile()
{
    // When ProgramData is unset the result is C:\ProgramData\Smena\smena.conf, after the forward
    // slashes are turned into backslashes.
    const QString data = qEnvironmentVariable("ProgramData", QStringLiteral("C:\\ProgramData"));
    return QDir::toNativeSeparators(data + QStringLiteral("/Smena/smena.conf"));
}

namespace {
// Lists the drivers registered with the ODBC driver manager and picks the PostgreSQL Unicode one.
QString findPostgresDriver()
{
    // The names the system's ODBC lists, the 64-bit installer's first.
    QStringList installed;
    SQLHENV env = SQL_NULL_HENV;
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        // ODBC requires the version attribute on an environment handle before it is used for
        // anything else, SQLDrivers included.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLWCHAR name[256];
        SQLWCHAR attributes[1024];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT attributesLength = 0;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        // The loop ends when SQLDrivers reports no more data after the last driver, or on any
        // error. A name longer than the 256-character buffer comes back truncated but still counts
        // as success.
        while (SQL_SUCCEEDED(SQLDriversW(env, direction, name, 256, &nameLength, attributes, 1024, &attributesLength))) {
            installed.append(QString::fromWCharArray(reinterpret_cast<const wchar_t *>(name)));
            direction = SQL_FETCH_NEXT;
        }
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // The x64 name is tried before the plain one, compared without regard to case, and the
    // spelling as registered is returned. If both are installed, the x64 one wins.
    for (const QString &wanted : {QStringLiteral("PostgreSQL Unicode(x64)"), QStringLiteral("PostgreSQL Unicode")})
        for (const QString &name : installed)
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                return name;
    // When neither name is registered, the plain name is still returned.
    return QStringLiteral("PostgreSQL Unicode");
}
} // namespace

QString postgresDriver()
{
    // A function-local static: the driver list is read once per process, on the first call, and
    // C++ makes that initialisation thread-safe.
    static const QString name = findPostgresDriver();
    return name;
}

namespace {
// errno for the last Windows error, as the messages about files read it.
void setErrnoFromWindows()
{
    // Only the errors the file messages tell apart are mapped; every other Windows error becomes
    // EIO.
    switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
        errno = EACCES;
        break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        errno = ENOENT;
        break;
    default:
        errno = EIO;
    }
}
} // namespace

bool syncFile(const QString &path)
{
    // Write access is requested because FlushFileBuffers needs it. OPEN_EXISTING never creates a
    // file, so a missing path ends as ENOENT.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                    GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setErrnoFromWindows();
        return false;
    }
    // errno is set before CloseHandle, so it reflects the flush failure rather than the close.
    const bool flushed = FlushFileBuffers(file);
    if (!flushed)
        setErrnoFromWindows();
    CloseHandle(file);
    return flushed;
}

bool replaceFile(const QString &from, const QString &to)
{
    // MOVEFILE_REPLACE_EXISTING lets the target already exist. MOVEFILE_WRITE_THROUGH makes the
    // call return only once the move has reached the disk.
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    setErrnoFromWindows();
    return false;
}

void useParentConsole()
{
    // Redirected handles (a file, a pipe) are kept; a console is taken only
    // where there is none.
    const bool outMissing = GetStdHandle(STD_OUTPUT_HANDLE) == nullptr;
    const bool errMissing = GetStdHandle(STD_ERROR_HANDLE) == nullptr;
    const bool inMissing = GetStdHandle(STD_INPUT_HANDLE) == nullptr;
    // Nothing happens when all three handles are present, or when AttachConsole fails because the
    // parent process has no console.
    if (!(outMissing || errMissing || inMissing) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // The console is told to show UTF-8, which the program's Russian output is written in.
    SetConsoleOutputCP(CP_UTF8);
    // Only the missing streams are reopened on the console; redirected ones keep their file or
    // pipe.
    if (outMissing)
        std::freopen("CONOUT$", "w", stdout);
    if (errMissing)
        std::freopen("CONOUT$", "w", stderr);
    if (inMissing)
        std::freopen("CONIN$", "r", stdin);
}

#else

QString defaultConfigFile() { return QStringLiteral("/etc/smena/smena.conf"); }

QString postgresDriver() { return QStringLiteral("PostgreSQL UNICODE"); }

void useParentConsole() {}

bool syncFile(const QString &path)
{
    // On Linux a read-only descriptor is enough for fsync. When open fails it has already set
    // errno.
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (handle < 0)
        return false;
    const bool synced = ::fsync(handle) == 0;
    // close may overwrite errno, so fsync's error is saved and restored around it.
    const int error = errno;
    ::close(handle);
    errno = error;
    return synced;
}

// rename() replaces the target in one step.
bool replaceFile(const QString &from, const QString &to)
{
    // rename fails across file systems (EXDEV), so from and to must be on the same one. errno is
    // set on failure.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

#endif

} // namespace platform
