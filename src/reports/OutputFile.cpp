// Files the program writes for the user, whole or not at all.
#include "OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "app/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Why a file could not be written and what the user can do about it.
QString cause(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("на диске нет места. Освободите место или выберите другой диск");
    case EFBIG:
        return QStringLiteral("файл больше, чем здесь можно записать. Выберите другой диск или обратитесь к администратору");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("в эту папку нельзя писать. Выберите другую папку");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("такой папки нет. Проверьте путь");
    case EISDIR:
        return QStringLiteral("это папка. Укажите имя файла");
    default:
        return QStringLiteral("ошибка записи. Проверьте диск и папку");
    }
}

} // namespace

// A file that remembers its first failed write: a later write that succeeds
// must not hide a piece lost before it.
class OutputFile::Device final : public QFile
{
public:
    using QFile::QFile;
    bool failed() const { return m_failed; }
    int failure() const { return m_failure; }

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        errno = 0;
        const qint64 written = QFile::writeData(data, length);
        if (written != length && !m_failed) {
            m_failed = true;
            m_failure = errno;
        }
        return written;
    }

private:
    bool m_failed = false;
    int m_failure = 0;
};

OutputFile::OutputFile(const QString &target) : m_target(target) {}

OutputFile::~OutputFile()
{
    if (m_device)
        m_device->close();
    if (!m_committed && !m_direct && !m_path.isEmpty())
        QFile::remove(m_path);
}

bool OutputFile::open()
{
    const QFileInfo given(m_target);
    if (given.isDir()) {
        fail(EISDIR);
        return false;
    }
    if (given.exists() && !given.isFile()) {
        m_direct = true;
        m_path = m_target;
        return true;
    }
    // Through a link the file it names is replaced, not the link.
    const QFileInfo target(given.isSymLink() && given.exists() ? given.canonicalFilePath() : given.absoluteFilePath());
    m_final = target.absoluteFilePath();
    const QDir folder = target.absoluteDir();
    // Hidden and beside the target: the rename stays on one disk, and a
    // file manager does not show the file while it grows.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = folder.filePath(QStringLiteral(".%1.%2")
                                                 .arg(target.fileName())
                                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        QFile file(name);
        errno = 0;
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_path = name;
            // The new file gets the permissions of the one it replaces.
            if (target.exists())
                file.setPermissions(target.permissions());
            return true;
        }
        const int e = errno;
        if (!QFileInfo::exists(name)) {
            fail(e);
            return false;
        }
    }
    fail(EEXIST);
    return false;
}

QIODevice *OutputFile::device()
{
    if (!m_device) {
        m_device = std::make_unique<Device>(m_path);
        errno = 0;
        if (!m_device->open(QIODevice::WriteOnly))
            fail(errno);
    }
    return m_device.get();
}

void OutputFile::fail(int errorNumber)
{
    // The first failure is the cause; what follows from it says less.
    if (!m_error.isEmpty())
        return;
    m_error = QStringLiteral("Не удалось записать файл %1: %2 и повторите.")
                  .arg(QDir::toNativeSeparators(m_target), cause(errorNumber));
    if (errorNumber > 0)
        m_error += QStringLiteral("\n\nПодробности: ") + QString::fromLocal8Bit(std::strerror(errorNumber));
}

bool OutputFile::commit()
{
    if (m_path.isEmpty()) {
        fail(0);
        return false;
    }
    if (m_device) {
        errno = 0;
        if (!m_device->flush())
            fail(errno);
        if (m_device->failed())
            fail(m_device->failure());
        m_device->close();
    }
    if (!m_error.isEmpty())
        return false;
    if (m_direct) {
        m_committed = true;
        return true;
    }
    // On the disk before it takes the old file's place: a crash leaves the
    // one or the other, whole.
    if (!platform::syncFile(m_path)) {
        fail(errno);
        return false;
    }
    if (!platform::replaceFile(m_path, m_final)) {
        fail(errno);
        return false;
    }
    m_committed = true;
    return true;
}
