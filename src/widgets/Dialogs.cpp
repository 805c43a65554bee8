// The one seam for message boxes and modal windows.
#include "Dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

namespace dialogs {
namespace {

// The real seam: each box is a QMessageBox run modally on the stack, and each modal window is run
// with its own exec.
class WidgetSeam final : public Seam
{
public:
    Answer message(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                   Buttons buttons) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(caption);
        // The server's or driver's own words go under "Подробности", so the
        // box stays the size of what the user needs to read.
        const QString detailMark = QStringLiteral("\n\nПодробности: ");
        // Only the first "Подробности" mark splits the text: "Не удалось.\n\nПодробности: timeout"
        // shows "Не удалось." with "timeout" under the details button, and text without the mark
        // is shown whole.
        const int detail = text.indexOf(detailMark);
        box.setText(detail < 0 ? text : text.left(detail));
        if (detail >= 0)
            box.setDetailedText(text.mid(detail + detailMark.size()));
        switch (icon) {
        case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
        case Icon::Error: box.setIcon(QMessageBox::Critical); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
        }
        // The two Yes/No kinds differ only in which button Enter takes.
        if (buttons == Buttons::YesNo || buttons == Buttons::YesNoDefaultNo) {
            QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
            QPushButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
            box.setDefaultButton(buttons == Buttons::YesNo ? yes : no);
            // With "Нет" as the escape button, Esc and closing the window count as "Нет"; any
            // answer but the "Да" button comes back as No.
            box.setEscapeButton(no);
            box.exec();
            return box.clickedButton() == yes ? Answer::Yes : Answer::No;
        }
        if (buttons == Buttons::OkOpenFolder) {
            QPushButton *open = box.addButton(QStringLiteral("Открыть папку"), QMessageBox::ActionRole);
            box.addButton(QMessageBox::Ok);
            box.exec();
            // Any way of closing but the "Открыть папку" button, OK included, comes back as Ok.
            return box.clickedButton() == open ? Answer::OpenFolder : Answer::Ok;
        }
        // Buttons::Ok gives a single OK, and the answer is always Ok.
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return Answer::Ok;
    }

    int exec(QDialog *dialog) override { return dialog->exec(); }
};

WidgetSeam widgetSeam;
// The seam in use; setSeam puts the real one back when given nullptr, so current is never null.
Seam *current = &widgetSeam;

} // namespace

void setSeam(Seam *s) { current = s ? s : &widgetSeam; }
Seam &seam() { return *current; }

Answer message(const QString &text, const QString &caption, Icon icon, Buttons buttons,
               QWidget *parent)
{
    return current->message(parent, text, caption, icon, buttons);
}

void error(const QString &text, QWidget *parent)
{
    message(text, QStringLiteral("Ошибка"), Icon::Error, Buttons::Ok, parent);
}

bool confirmDelete(const QString &text, QWidget *parent)
{
    return message(text, QStringLiteral("Удаление"), Icon::Question, Buttons::YesNo, parent)
           == Answer::Yes;
}

bool confirmDeleteRow(const QString &which, QWidget *parent)
{
    return confirmDelete(QStringLiteral("Удалить позицию из списка?\n") + which, parent);
}

int exec(QDialog *dialog) { return current->exec(dialog); }

bool canShowFolders()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop opens folders through xdg-open, which needs a program
    // registered for them; without one it does nothing at all.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    // Asks for the default program for folders; an empty answer means none is registered.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
    // A query that does not finish within three seconds counts as no program; it is killed and
    // waited for, so no process outlives the QProcess.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
           && !query.readAllStandardOutput().trimmed().isEmpty();
#else
    return true;
#endif
}

void fileSaved(const QString &path, const QString &caption, QWidget *parent)
{
    const QFileInfo file(path);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    const QString saved = QStringLiteral("Файл сохранён: %1").arg(QDir::toNativeSeparators(path));
    const QString where = QStringLiteral("Файл «%1» лежит в папке %2: откройте его оттуда в программе для таблиц.")
                              .arg(file.fileName(), folder);
    // Without a folder program, a single box names the file's folder in its text and offers no
    // button.
    if (!canShowFolders()) {
        message(saved + QStringLiteral("\n") + where, caption, Icon::Information, Buttons::Ok, parent);
        return;
    }
    // The warning, with where the file lies, comes only when the user chose "Открыть папку" and
    // the desktop could not open it.
    if (message(saved, caption, Icon::Information, Buttons::OkOpenFolder, parent) == Answer::OpenFolder
        && !QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath())))
        message(QStringLiteral("Папку открыть не удалось: на этом компьютере нет программы, которая её покажет.\n") + where,
                caption, Icon::Warning, Buttons::Ok, parent);
}

// Keeps the top-level window of the given widget and the widget that has focus there now, which
// may be null.
FocusKeeper::FocusKeeper(QWidget *window) : m_window(window->window()), m_focus(m_window->focusWidget()) {}

FocusKeeper::~FocusKeeper()
{
    m_window->activateWindow();
    // Focus goes back only to a widget still shown in the window and enabled; otherwise the window
    // is only activated.
    if (m_focus && m_focus->isVisibleTo(m_window) && m_focus->isEnabled())
        m_focus->setFocus(Qt::ActiveWindowFocusReason);
}

QString applicationTitle() { return QStringLiteral("Смена"); }

void showException(const QString &text, QWidget *parent)
{
    message(text, applicationTitle(), Icon::Error, Buttons::Ok, parent);
}

} // namespace dialogs
