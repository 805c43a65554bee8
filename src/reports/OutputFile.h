// Files the program writes for the user, whole or not at all.
#pragma once

#include <QString>

#include <memory>

class QIODevice;

// A report or workbook on its way to its file. It is written beside the
// target under a hidden temporary name and takes the target's place only
// once complete, so a full disk or a failing writer leaves a file that was
// there before as it was and nothing half-written behind. A device or pipe
// named as the target (/dev/stdout) is written directly: there is nothing in
// it to keep.
class OutputFile
{
public:
    explicit OutputFile(const QString &target);
    // An output never committed leaves no file.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Makes the temporary file; false when the folder does not take it.
    bool open();
    // Where a writer that opens files by name writes (libxlsxwriter)...
    QString path() const { return m_path; }
    // ...or the same file open for writing, for one that takes a device.
    QIODevice *device();
    // The writer failed; errorNumber is the errno it left (0: not known).
    void fail(int errorNumber);
    // Puts the complete file, on disk, in the target's place. False, and
    // the target as it was, when anything failed.
    bool commit();
    // Why not, for the user: the file, the cause and what to do, in Russian,
    // the system's own words as a detail.
    QString error() const { return m_error; }

private:
    class Device;

    QString m_target;
    QString m_final; // the target's file, a link followed
    QString m_path;
    bool m_direct = false;
    bool m_committed = false;
    std::unique_ptr<Device> m_device;
    QString m_error;
};
