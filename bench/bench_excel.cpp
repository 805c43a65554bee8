// How long a large export takes: 10,000 rows of 40 columns written through
// ExcelWriter (texts, numbers, bold titles, fitted columns) and saved, and how
// much memory the process gained doing it.
#include "reports/ExcelWriter.h"

#include "Timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int columns = 40;
    QTemporaryDir folder;
    ExcelWriter::setExportFolder(folder.path());
    ExcelWriter::setHandOver(false);

    const long before = timing::peakResidentKb();
    QElapsedTimer clock;
    clock.start();
    ExcelWriter writer;
    // Saved as the command-line export saves: no box to answer.
    writer.setTargetFile(folder.filePath(QStringLiteral("bench.xlsx")));
    writer.OpenWorkbook(QString());
    writer.SetVisible(false);
    for (int c = 1; c <= columns; ++c)
        writer.WriteCell(1, c, 1, QStringLiteral("Столбец %1").arg(c), true, true, true);
    for (int r = 2; r <= rows + 1; ++r) {
        writer.WriteCell(1, 1, r, QStringLiteral("Работник %1").arg(r), true, true, false);
        for (int c = 2; c <= columns; ++c)
            writer.WriteCell(1, c, r, QString::number((r * c) % 97) + QStringLiteral(",5"), false, false, false);
    }
    const qint64 written = clock.elapsed();
    writer.SetVisible(true);
    const qint64 saved = clock.elapsed();

    QTextStream out(stdout);
    out << rows << " x " << columns << " cells: written in " << written << " ms, saved in " << saved - written
        << " ms, total " << saved << " ms; peak memory grew by " << (timing::peakResidentKb() - before) / 1024 << " MB; file "
        << QFile(writer.savedFiles().value(0)).size() / 1024 << " KB\n";
    return 0;
}
