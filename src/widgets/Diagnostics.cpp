// The toolkit's and libraries' own messages: English, for developers, shown only with SMENA_DEBUG=1.
#include "Diagnostics.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace diagnostics {
namespace {

// The file-descriptor calls this needs, by their names on each system.
#ifdef _WIN32
int openNullDevice() { return ::_open("NUL", _O_WRONLY); }
int keepCopy(int fd) { return ::_dup(fd); }
void putBack(int from, int to) { ::_dup2(from, to); }
void closeDescriptor(int fd) { ::_close(fd); }
constexpr int StandardError = 2;
#else
int openNullDevice() { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); }
int keepCopy(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
void putBack(int from, int to) { ::dup2(from, to); }
void closeDescriptor(int fd) { ::close(fd); }
constexpr int StandardError = STDERR_FILENO;
#endif

QtMessageHandler g_toolkitHandler = nullptr;

void forDevelopers(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg || wanted())
        g_toolkitHandler(type, context, text);
}

} // namespace

bool wanted() { return qEnvironmentVariableIntValue("SMENA_DEBUG") != 0; }

void keepQtMessagesForDevelopers()
{
    if (!g_toolkitHandler)
        g_toolkitHandler = qInstallMessageHandler(forDevelopers);
}

QuietStandardError::QuietStandardError()
{
    if (wanted())
        return;
    const int saved = errno;
    std::fflush(stderr);
    const int null = openNullDevice();
    if (null >= 0) {
        m_saved = keepCopy(StandardError);
        if (m_saved >= 0)
            putBack(null, StandardError);
        closeDescriptor(null);
    }
    errno = saved;
}

QuietStandardError::~QuietStandardError()
{
    if (m_saved < 0)
        return;
    // What the library left says why it failed: the caller reads it after.
    const int saved = errno;
    std::fflush(stderr);
    putBack(m_saved, StandardError);
    closeDescriptor(m_saved);
    errno = saved;
}

} // namespace diagnostics
