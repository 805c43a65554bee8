// A month's timesheet view written to a workbook file by the view's own export.
#include "MonthExport.h"

#include "data/Dataset.h"
#include "reports/ExcelWriter.h"
#include "reports/TimesheetPrintLayout.h"
#include "timesheets/GeneralPayroll.h"
#include "timesheets/PieceworkTimesheet.h"
#include "timesheets/ShiftTimesheet.h"
#include "timesheets/TimesheetByGroups.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <memory>

namespace month_export {

QStringList views()
{
    return {QStringLiteral("piecework"), QStringLiteral("household"), QStringLiteral("average"),
            QStringLiteral("general"), QStringLiteral("payroll"), QStringLiteral("household-groups"),
            QStringLiteral("average-groups"), QStringLiteral("shifts")};
}

QString write(const QString &view, int month, int year, const QString &file, QString *title)
{
    // A file of that name that was there before stays unless the export
    // had begun to write it.
    const QFileInfo before(file);
    const bool existed = before.exists();
    const QDateTime written = before.lastModified();
    const auto failed = [&](const QString &why) {
        const QFileInfo now(file);
        if (now.isFile() && (!existed || now.lastModified() != written))
            QFile::remove(file);
        return why;
    };
    if (!views().contains(view))
        return QStringLiteral("Неизвестный вид табеля: %1.").arg(view);
    if (before.isDir() || !QFileInfo(before.absolutePath()).isDir())
        return failed(QStringLiteral("Не удалось записать файл %1: проверьте, что папка есть и в неё можно писать.").arg(file));

    ExcelWriter &excel = sharedExcelWriter();
    excel.setTargetFile(before.absoluteFilePath());
    const int saved = int(excel.savedFiles().size());
    try {
        std::unique_ptr<QDialog> window;
        if (view == QLatin1String("payroll")) {
            auto *w = new TForm30;
            window.reset(w);
            w->showMonth(month, year);
            w->exportToExcel();
        } else if (view.endsWith(QLatin1String("-groups"))) {
            auto *w = new TForm31;
            window.reset(w);
            w->showMonth(view.startsWith(QLatin1String("average")) ? 7778 : 7777, month, year);
            w->exportToExcel();
        } else if (view == QLatin1String("shifts")) {
            TForm15 printLayout; // its query is the export's rows
            auto *w = new TForm19;
            window.reset(w);
            w->showMonth(QDate(year, month, 1));
            w->exportToExcel();
        } else {
            const TForm27::View v = view == QLatin1String("household") ? TForm27::HouseholdWorks
                                    : view == QLatin1String("average") ? TForm27::AveragePiecework
                                    : view == QLatin1String("general") ? TForm27::General
                                                                       : TForm27::Piecework;
            auto *w = new TForm27;
            window.reset(w);
            w->showMonth(v, month, year);
            w->exportToExcel();
        }
        if (title)
            *title = window->windowTitle();
    } catch (const std::exception &e) {
        excel.setTargetFile({});
        return failed(QStringLiteral("Выгрузка не выполнена: сервер базы данных отказал. Проверьте базу и сервер.\nПодробности: ")
                      + QString::fromUtf8(e.what()));
    }
    const QString error = excel.lastError();
    excel.setTargetFile({});
    if (!error.isEmpty() || excel.savedFiles().size() == saved)
        return failed(error.isEmpty() ? QStringLiteral("Файл %1 не записан.").arg(file) : error);
    return {};
}

} // namespace month_export
