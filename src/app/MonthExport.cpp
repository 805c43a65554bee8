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
    // An unknown view name is turned away here, before the shared writer is given a target, so
    // nothing below runs for it.
    if (!views().contains(view))
        return QStringLiteral("Неизвестный вид табеля: %1.").arg(view);

    ExcelWriter &excel = sharedExcelWriter();
    // The writer puts the workbook in the file's place only once it is
    // complete: a failed export leaves a file that was there as it was.
    excel.setTargetFile(QFileInfo(file).absoluteFilePath());
    // The number of files the writer had saved before this export. If that count has not grown
    // afterwards, the call reports the file as not written even when the writer gives no error
    // text.
    const int saved = int(excel.savedFiles().size());
    try {
        // The window is owned here and deleted when the try block is left, whether normally or by
        // an exception. Its caption is therefore read inside the block.
        std::unique_ptr<QDialog> window;
        if (view == QLatin1String("payroll")) {
            auto *w = new TForm30;
            window.reset(w);
            w->showMonth(month, year);
            w->exportToExcel();
        } else if (view.endsWith(QLatin1String("-groups"))) {
            auto *w = new TForm31;
            window.reset(w);
            // "average-groups" passes 7778 to the window; "household-groups" passes 7777.
            w->showMonth(view.startsWith(QLatin1String("average")) ? 7778 : 7777, month, year);
            w->exportToExcel();
        } else if (view == QLatin1String("shifts")) {
            TForm15 printLayout; // its query is the export's rows
            auto *w = new TForm19;
            window.reset(w);
            w->showMonth(QDate(year, month, 1));
            w->exportToExcel();
        } else {
            // Any name not matched here falls to Piecework. Since views() has already ruled out
            // unknown names, that can only be "piecework".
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
        // The target is cleared on this exit as on the normal one, so the shared writer does not
        // keep this file as its target after the call.
        excel.setTargetFile({});
        return QStringLiteral("Выгрузка не выполнена: сервер базы данных отказал. Проверьте базу и сервер.\nПодробности: ")
               + QString::fromUtf8(e.what());
    }
    const QString error = excel.lastError();
    excel.setTargetFile({});
    // The writer's own error text is returned when there is one. With no error text and no new
    // saved file, the generic "not written" message naming the file is returned instead.
    if (!error.isEmpty() || excel.savedFiles().size() == saved)
        return error.isEmpty() ? QStringLiteral("Файл %1 не записан.").arg(file) : error;
    return {};
}

} // namespace month_export
