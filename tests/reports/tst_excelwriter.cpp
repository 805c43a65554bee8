// The workbook writer: its results and messages, and the saved file as an
// independent reader (openpyxl) sees it.
#include "TestSupport.h"

#include "reports/ExcelWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

// Reads a saved workbook back: every cell with value, type, number format and
// boldness, and the column widths.
QJsonObject readBack(const QString &path)
{
    // The script opens the file named by its first argument and reads only the first worksheet. It
    // records each cell whose value is not None by its coordinate, with the value, the Python type
    // name, the number format and boldness, and prints one JSON object. A write that was skipped
    // therefore shows up as a missing coordinate, not as an empty string.
    const char *script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            cells[c.coordinate] = {"value": c.value, "type": type(c.value).__name__,
                                   "format": c.number_format, "bold": bool(c.font.b)}
widths = {k: v.width for k, v in ws.column_dimensions.items()}
print(json.dumps({"sheets": len(wb.worksheets), "title": ws.title, "cells": cells, "widths": widths}))
)";
    // Debian's interpreter, which carries python3-openpyxl.
    const HostResult r = runHost(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), hostPath(path)});
    // A failed run only logs the interpreter's error output and still returns. Empty or unparsable
    // output becomes an empty object, so the caller's comparisons fail instead of this helper
    // stopping the test.
    if (r.code != 0)
        qWarning() << r.err;
    return QJsonDocument::fromJson(r.out).object();
}

} // namespace

// All slots share one temporary folder for their exports. Tests that point ExcelWriter's static
// export folder elsewhere set it back to this folder before they finish.
class TestExcelWriter : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        // The export folder is static state on ExcelWriter, so it is set once here, before any
        // writer is made, and every later writer in every slot uses it.
        ExcelWriter::setExportFolder(folder.filePath(QStringLiteral("exports")));
        ExcelWriter::setHandOver(false);
    }

    void cellsAsAReaderSeesThem()
    {
        // ScriptedDialogs stands in for the user: it records each message box as text, caption and
        // icon, so the slots can check what the writer says without waiting for a click.
        ScriptedDialogs dialogs;
        ExcelWriter writer;
        // Before a workbook is opened, SetVisible(true) still returns 1, but it saves nothing.
        QCOMPARE(writer.SetVisible(true), 1); // nothing open yet: nothing happens
        QVERIFY(writer.savedFiles().isEmpty());
        // An empty name is accepted. The file name it leads to is not checked here.
        QCOMPARE(writer.OpenWorkbook(QString()), 1);
        QCOMPARE(writer.SetVisible(false), 1);
        // The arguments run sheet, column, row, the same order errorsAreReported reads in the
        // error text, so (1, 1, 1) lands in A1. The last flag is what the read-back later sees as
        // bold.
        QCOMPARE(writer.WriteCell(1, 1, 1, QStringLiteral("Фамилия И.О."), false, true, true), 1);
        // Column A gets this 43-character name with the fifth flag set, and the read-back later
        // expects column A to be at least 40 wide.
        QCOMPARE(writer.WriteCell(1, 1, 2, QStringLiteral("Д'Артаньян Шарль Ожье де Батц де Кастельмор"), false, true, false), 1);
        // "12,5" with a comma is stored as the number 12.5 and read back as a Python float, so a
        // comma decimal is converted rather than kept as text.
        QCOMPARE(writer.WriteCell(1, 2, 2, QStringLiteral("12,5"), false, false, false), 1);
        QCOMPARE(writer.WriteCell(1, 3, 2, QStringLiteral("8"), false, false, true), 1);
        // With the fourth flag set, "0007" stays text with the "@" format, keeping the leading
        // zeros that a number would drop.
        QCOMPARE(writer.WriteCell(1, 4, 2, QStringLiteral("0007"), true, false, false), 1);
        // The short form takes a trailing 1 instead of three flags. "0.5" with a point also
        // becomes the number 0.5.
        QCOMPARE(writer.WriteCell(1, 5, 2, QStringLiteral("0.5"), 1), 1);
        // A date-like string in the short form stays a string in F2. Column F, written only this
        // way, is later expected to be at least 10 wide.
        QCOMPARE(writer.WriteCell(1, 6, 2, QStringLiteral("01.12.2026"), 1), 1);
        // An empty text writes no cell even with every flag set, so G2 is absent from the
        // read-back.
        QCOMPARE(writer.WriteCell(1, 7, 2, QString(), true, true, true), 1); // skipped
        // Bold on every write: a plain rewrite makes a bold cell plain.
        QCOMPARE(writer.WriteCell(1, 3, 3, QStringLiteral("итого"), false, false, true), 1);
        QCOMPARE(writer.WriteCell(1, 3, 3, QStringLiteral("итого"), false, false, false), 1);
        // The plain form changes no font.
        QCOMPARE(writer.WriteCell(1, 4, 3, QStringLiteral("шапка"), false, false, true), 1);
        QCOMPARE(writer.WriteCell(1, 4, 3, QStringLiteral("шапка 2"), 1), 1);
        // Writing cells alone shows no message. The only box in this test comes from the save
        // below.
        QVERIFY(dialogs.messages.isEmpty());
        // SetVisible(true) after OpenWorkbook is what saves: savedFiles goes from empty to one
        // path.
        QCOMPARE(writer.SetVisible(true), 1);
        QCOMPARE(writer.savedFiles().size(), 1);

        // The saved file is checked through openpyxl, outside the writer's own code.
        const QJsonObject book = readBack(writer.savedFiles().first());
        const QJsonObject cells = book.value("cells").toObject();
        QCOMPARE(book.value("sheets").toInt(), 1);
        QCOMPARE(cells.value("A1").toObject().value("value").toString(), QStringLiteral("Фамилия И.О."));
        QVERIFY(cells.value("A1").toObject().value("bold").toBool());
        QCOMPARE(cells.value("A2").toObject().value("value").toString(), QStringLiteral("Д'Артаньян Шарль Ожье де Батц де Кастельмор"));
        QCOMPARE(cells.value("B2").toObject().value("value").toDouble(), 12.5);
        QCOMPARE(cells.value("B2").toObject().value("type").toString(), QStringLiteral("float"));
        QCOMPARE(cells.value("C2").toObject().value("value").toDouble(), 8.0);
        QVERIFY(cells.value("C2").toObject().value("bold").toBool());
        QCOMPARE(cells.value("D2").toObject().value("value").toString(), QStringLiteral("0007"));
        QCOMPARE(cells.value("D2").toObject().value("format").toString(), QStringLiteral("@"));
        QCOMPARE(cells.value("E2").toObject().value("value").toDouble(), 0.5);
        QCOMPARE(cells.value("F2").toObject().value("value").toString(), QStringLiteral("01.12.2026"));
        // G2 is missing because the empty write was skipped, not stored as an empty value.
        QVERIFY(!cells.contains("G2"));
        QVERIFY(!cells.value("C3").toObject().value("bold").toBool());
        QVERIFY(cells.value("D3").toObject().value("bold").toBool());
        QCOMPARE(cells.value("D3").toObject().value("value").toString(), QStringLiteral("шапка 2"));
        // The fitted column is wide enough for its longest text; so is one
        // written only in the plain form.
        QVERIFY(book.value("widths").toObject().value("A").toDouble() >= 40);
        QVERIFY(book.value("widths").toObject().value("F").toDouble() >= 10);
        // The one sheet is titled "Лист1", although OpenWorkbook was given no name.
        QCOMPARE(book.value("title").toString(), QStringLiteral("Лист1"));
        // The user learns where the workbook went.
        QCOMPARE(dialogs.messages.size(), 1);
        // The message text starts with the same path savedFiles returns, in native separators.
        QVERIFY(dialogs.messages.last().text.startsWith(QStringLiteral("Файл сохранён: ")
                                                        + QDir::toNativeSeparators(writer.savedFiles().first())));
    }

    void errorsAreReported()
    {
        ScriptedDialogs dialogs;
        ExcelWriter writer;
        QCOMPARE(writer.OpenWorkbook(QString()), 1);
        // Sheet 2 is refused with -1. The message lists sheet, column and row as 2, 3 and 5, and
        // its caption points at the sheet number.
        QCOMPARE(writer.WriteCell(2, 3, 5, QStringLiteral("x"), false, false, false), -1);
        QCOMPARE(dialogs.messages.last().text, QStringLiteral("Ошибка при записи: лист 2, столбец 3, строка 5"));
        QCOMPARE(dialogs.messages.last().caption, QStringLiteral("Ошибочный номер листа Microsoft Excel"));
        // Column 0 on sheet 1 is refused as well, but with a different caption and the error icon.
        QCOMPARE(writer.WriteCell(1, 0, 5, QStringLiteral("x"), 1), -1);
        QCOMPARE(dialogs.messages.last().caption, QStringLiteral("Ошибка Microsoft Excel"));
        QCOMPARE(dialogs.messages.last().icon, dialogs::Icon::Error);

        // Consecutive exports add workbooks, never overwriting one another.
        writer.SetVisible(true);
        // After its save, the same writer opens a new workbook, and the next SetVisible(true)
        // saves a second file.
        QCOMPARE(writer.OpenWorkbook(QString()), 1);
        writer.WriteCell(1, 1, 1, QStringLiteral("второй"), 1);
        writer.SetVisible(true);
        // Two saves in one writer give two entries in savedFiles, and the next line checks that
        // their paths differ.
        QCOMPARE(writer.savedFiles().size(), 2);
        QVERIFY(writer.savedFiles().at(0) != writer.savedFiles().at(1));

        // A folder that cannot be made: both messages and -1.
        ExcelWriter::setExportFolder(QStringLiteral("/proc/no/such/folder"));
        // The earlier messages are cleared, so texts() holds only what the failing open shows.
        dialogs.messages.clear();
        // If the export folder cannot be created, OpenWorkbook returns -1 and shows two messages,
        // in this order.
        QCOMPARE(writer.OpenWorkbook(QString()), -1);
        QCOMPARE(dialogs.texts(), (QStringList{"Невозможно открыть Microsoft Excel.", "Ошибка открытия файла Microsoft Excel."}));
        // The shared folder is set back so later slots save into it.
        ExcelWriter::setExportFolder(folder.filePath(QStringLiteral("exports")));
    }

    // The disk fills up while a window's export saves its workbook (a file
    // size limit stands in for it): the user reads why, nothing is claimed
    // saved, and neither the workbook nor a piece of it is left behind.
    void fullDiskLeavesNoFile()
    {
#ifdef _WIN32
        QSKIP("Windows has no file size limit to fill a disk with");
#endif
        ScriptedDialogs dialogs;
        QTemporaryDir exports;
        // A separate, empty folder is used, so the listing at the end can prove that nothing at
        // all was left in it.
        ExcelWriter::setExportFolder(exports.path());
        ExcelWriter writer;
        QCOMPARE(writer.OpenWorkbook(QString()), 1);
        // 2000 rows of text make the saved workbook larger than the 4096-byte limit set below.
        for (int row = 1; row <= 2000; ++row)
            writer.WriteCell(1, 1, row, QStringLiteral("строка %1").arg(row), 1);
        QString error;
        // The limit is set only after every cell is written, so the save is the only step that
        // runs under it.
        limitFileSize(4096);
        // The save reports this failure by throwing a std::exception, not by a return code or a
        // message box, so its text is caught here and checked below.
        try {
            writer.SetVisible(true);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // The limit and the folder are restored before any check, because a failed QVERIFY returns
        // from the slot and would otherwise leave both in place for later slots.
        limitFileSize(-1);
        ExcelWriter::setExportFolder(folder.filePath(QStringLiteral("exports")));
        // The error names the target file inside the export folder and contains "файл больше".
        QVERIFY2(error.startsWith(QStringLiteral("Не удалось записать файл %1/").arg(exports.path()))
                     && error.contains(QStringLiteral("файл больше")),
                 qPrintable(error));
        // A failed save adds nothing to savedFiles and shows no box.
        QVERIFY(writer.savedFiles().isEmpty());
        QVERIFY(dialogs.messages.isEmpty());
        // Hidden and system entries are listed too, so any partial or temporary file would make
        // this list non-empty.
        QCOMPARE(QDir(exports.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A workbook is named by what it holds; a second one of the same name
    // does not replace the first.
    void namedByWhatItHolds()
    {
        ScriptedDialogs dialogs;
        ExcelWriter writer;
        // The same name is opened, written and saved twice by one writer.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(writer.OpenWorkbook(QStringLiteral("Общий табель ЗП 11.2026")), 1);
            writer.WriteCell(1, 1, 1, QStringLiteral("ИТОГО:"), 1);
            writer.SetVisible(true);
        }
        QCOMPARE(QFileInfo(writer.savedFiles().at(0)).fileName(), QStringLiteral("Общий табель ЗП 11.2026.xlsx"));
        // The second file gets " (2)" before the extension, and the first keeps its own name.
        QCOMPARE(QFileInfo(writer.savedFiles().at(1)).fileName(), QStringLiteral("Общий табель ЗП 11.2026 (2).xlsx"));
    }

    // "Открыть папку" is offered only where a program shows folders; where
    // the folder still does not open, the box says where the file is. The
    // boxes as the program shows them, their buttons pressed.
    void openFolderOrSayWhere_data()
    {
        // When the column is true, fake xdg-open and xdg-mime scripts are written into the only
        // PATH folder. When it is false, that folder stays empty.
        QTest::addColumn<bool>("fileManager"); // xdg-open with a program for folders on the PATH
        QTest::newRow("no program for folders") << false;
        QTest::newRow("one that does not open it") << true;
    }
    void openFolderOrSayWhere()
    {
        QFETCH(bool, fileManager);
#ifdef _WIN32
        if (!fileManager)
            QSKIP("Windows always shows folders (Explorer)");
#endif
        // This folder becomes the whole of PATH, so only the scripts written into it can be found.
        QTemporaryDir bin;
        if (fileManager) {
            // Each fake tool just prints "files.desktop" and exits with status 0. It reports a
            // folder program but opens nothing, which gives the "one that does not open it" case.
            for (const char *tool : {"xdg-open", "xdg-mime"}) {
                QFile script(bin.filePath(QLatin1String(tool)));
                QVERIFY(script.open(QIODevice::WriteOnly));
                script.write("#!/bin/sh\necho files.desktop\n");
                script.close();
                // Owner execute permission is needed for the shell scripts to run from PATH.
                script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        }
        const QByteArray path = qgetenv("PATH");
        // PATH is replaced, not extended, so no real xdg-open on the machine can take part.
        qputenv("PATH", bin.path().toUtf8());
        // The scope guard restores PATH even when a QCOMPARE below returns early.
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        QStringList boxes;
        QTimer poll;
        // SetVisible shows its boxes modally and does not return until they close, so this timer
        // fires inside their event loop. Each time, it records the active box and its buttons,
        // then presses "Открыть папку" if offered, or else accepts the box.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            QStringList buttons;
            QAbstractButton *open = nullptr;
            for (QAbstractButton *b : box->buttons()) {
                buttons.append(b->text());
                if (b->text() == QStringLiteral("Открыть папку"))
                    open = b;
            }
            // Each record is the box text, then " | ", then the button labels joined by commas.
            // The contains checks below look for "Открыть папку" in that label part.
            boxes.append(box->text() + QStringLiteral(" | ") + buttons.join(','));
            if (open)
                open->click();
            else
                box->accept();
        });
        // The timer starts before the writer exists, so it is already running when the first box
        // appears.
        poll.start(50);
        ExcelWriter writer;
        QCOMPARE(writer.OpenWorkbook(QStringLiteral("Табель по времени 11.2026")), 1);
        writer.WriteCell(1, 1, 1, QStringLiteral("x"), 1);
        writer.SetVisible(true);
        poll.stop();
        // The path is taken in native separators, as the boxes show it.
        const QString file = QDir::toNativeSeparators(writer.savedFiles().last());
        // This is the sentence that tells where the file is: the file name in guillemets, then its
        // absolute folder.
        const QString where = QStringLiteral("Файл «%1» лежит в папке %2").arg(QFileInfo(file).fileName(),
                                                                               QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
        if (fileManager) {
            // With a fake folder program there are two boxes: the save message offering "Открыть
            // папку", then, after that button is pressed, a failure box that says where the file
            // is.
            QCOMPARE(boxes.size(), 2);
            QVERIFY2(boxes.at(0).startsWith(QStringLiteral("Файл сохранён: ") + file) && boxes.at(0).contains(QStringLiteral("Открыть папку")),
                     qPrintable(boxes.join('\n')));
            QVERIFY2(boxes.at(1).startsWith(QStringLiteral("Папку открыть не удалось")) && boxes.at(1).contains(where),
                     qPrintable(boxes.join('\n')));
        } else {
            // With no folder program there is a single box: it says where the file is itself and
            // offers no "Открыть папку".
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes.at(0).startsWith(QStringLiteral("Файл сохранён: ") + file) && boxes.at(0).contains(where)
                         && !boxes.at(0).contains(QStringLiteral("Открыть папку")),
                     qPrintable(boxes.join('\n')));
        }
    }
};

QTEST_MAIN(TestExcelWriter)
#include "tst_excelwriter.moc"
