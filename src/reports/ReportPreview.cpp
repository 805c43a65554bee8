// The report preview window, printing from it, and saving a report as PDF.
#include "ReportEngine.h"

#include "widgets/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QToolBar>

namespace report {

namespace {

// The file dialog's list in the program's Russian: Qt's file model writes
// sizes and dates in the machine's own locale ("13 Dec 2026") and calls a
// folder "Folder" whatever the translation says.
class RussianFileList final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of columns 1 to 3 (size, type, date) is replaced. Column 0, every
    // other role, and any source that is not a QFileSystemModel pass through unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        const QLocale russian; // the program's default locale
        switch (index.column()) {
        // Folders show an empty size. Files show a size formatted by the default locale's
        // formattedDataSize.
        case 1: return info.isDir() ? QString() : russian.formattedDataSize(info.size());
        // Only folders get the fixed word. Files keep the type text the file model gives them.
        case 2: return info.isDir() ? QStringLiteral("Папка") : QIdentityProxyModel::data(index, role);
        default: return russian.toString(info.lastModified(), QStringLiteral("dd.MM.yyyy HH:mm"));
        }
    }
};

} // namespace

void savePdfAs(const Layout &layout, const QVector<Page> &pages, const QString &title, QWidget *parent)
{
    QString name = title.simplified();
    // Characters that Windows forbids in file names each become '-'. For example, the title "Отчет
    // 01/02" gives "Отчет 01-02". simplified() above has already collapsed runs of whitespace and
    // trimmed both ends.
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("-"));
    // "Март 2024 г." makes "Март 2024 г.pdf", not "г..pdf".
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The suggested file starts in the user's Documents folder, named after the cleaned title with
    // ".pdf" added.
    QFileDialog dialog(parent, QStringLiteral("Сохранить отчёт в PDF"), QDir(folder).filePath(name + QStringLiteral(".pdf")),
                       QStringLiteral("Документы PDF (*.pdf)"));
    dialog.setObjectName(QStringLiteral("SavePdfDialog"));
    // Qt's own dialog, whose texts come from Qt's Russian translation.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog is the proxy's parent, so the proxy is deleted together with the dialog.
    dialog.setProxyModel(new RussianFileList(&dialog));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension still gets ".pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // A cancelled dialog or an empty selection returns quietly, with nothing written and no
    // message.
    if (dialogs::exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // The pages are already laid out, so nothing is paginated again. On failure, only the reason
    // is shown and the success message is skipped.
    if (QString error; !writePdf(layout, pages, path, &error)) {
        dialogs::error(error, parent);
        return;
    }
    dialogs::message(QStringLiteral("Отчёт сохранён: %1").arg(QDir::toNativeSeparators(path)), QStringLiteral("PDF"),
                     dialogs::Icon::Information, dialogs::Buttons::Ok, parent);
}

void preview(const Layout &layout, const QVector<Page> &pages, const QString &title, QWidget *parent)
{
    QPrinter printer;
    // 96 dots per inch matches what paintPage expects, so page coordinates map one to one onto
    // printer pixels.
    printer.setResolution(96);
    printer.setPageLayout(layout.pageLayout());
    printer.setDocName(title.simplified());
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("ReportPreview"));
    dialog.setWindowTitle(QStringLiteral("Просмотр: ") + title.simplified());
    dialog.resize(900, 1000);
    // The preview emits this whenever it redraws and when the user prints from it. Capturing pages
    // by reference holds only because the dialog runs to completion inside this function.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&pages](QPrinter *device) {
        QPainter painter(device);
        for (int i = 0; i < pages.size(); ++i) {
            // The printer already starts on a fresh page, so a new page is begun only before the
            // second and later pages.
            if (i > 0)
                device->newPage();
            paintPage(painter, pages.at(i));
        }
    });
    // The save action is added to the first toolbar the preview owns. Without a toolbar, the
    // preview simply has no save button.
    if (auto *bar = dialog.findChild<QToolBar *>()) {
        bar->addSeparator();
        QAction *save = bar->addAction(QStringLiteral("Сохранить PDF…"));
        save->setObjectName(QStringLiteral("SavePdf"));
        // The preview is passed as the parent, so the save dialog and its messages open over the
        // preview rather than the caller's window.
        QObject::connect(save, &QAction::triggered, &dialog,
                         [&] { dialogs::guarded([&] { savePdfAs(layout, pages, title, &dialog); }, &dialog); });
    }
    dialogs::exec(&dialog);
}

} // namespace report
