// The toolkit's and libraries' own messages: English, for developers, shown only with SMENA_DEBUG=1.
#include "Diagnostics.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace diagnostics {
namespace {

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
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (m_saved >= 0)
            ::dup2(null, STDERR_FILENO);
        ::close(null);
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
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    errno = saved;
}

} // namespace diagnostics
