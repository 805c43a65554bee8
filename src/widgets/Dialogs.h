// The one seam for message boxes and modal windows.
#pragma once

#include <QString>

class QDialog;
class QWidget;

// Every message box and every modal window of the program goes through this
// seam, so tests can record what the user would see and answer for them.
namespace dialogs {

enum class Icon { None, Information, Warning, Error, Question };
// OkOpenFolder: "OK" and "Открыть папку", after a file was saved.
// YesNoDefaultNo: "Да" and "Нет" with "Нет" taken by Enter, for a question
// whose "Да" is hard to undo.
enum class Buttons { Ok, YesNo, OkOpenFolder, YesNoDefaultNo };
enum class Answer { Ok, Yes, No, OpenFolder };

class Seam
{
public:
    virtual ~Seam() = default;
    virtual Answer message(QWidget *parent, const QString &text, const QString &caption,
                           Icon icon, Buttons buttons) = 0;
    // Shows a dialog modally; returns its QDialog result code.
    virtual int exec(QDialog *dialog) = 0;
};

// Installs a seam (tests) or restores the real one when given nullptr.
void setSeam(Seam *seam);
Seam &seam();

Answer message(const QString &text, const QString &caption, Icon icon,
               Buttons buttons = Buttons::Ok, QWidget *parent = nullptr);
// "Ошибка" box with the error icon, the client's own refusals.
void error(const QString &text, QWidget *parent = nullptr);
// Delete confirmation: caption "Удаление", question icon, Yes/No.
bool confirmDelete(const QString &text, QWidget *parent = nullptr);
// "Удалить позицию из списка?" saying which row goes, on a line of its own.
bool confirmDeleteRow(const QString &which, QWidget *parent = nullptr);
int exec(QDialog *dialog);

// Says where a saved file is. "Открыть папку" is offered only where this
// computer has a program that shows folders; a folder that still does not
// open is named instead.
void fileSaved(const QString &path, const QString &caption, QWidget *parent = nullptr);
// Whether this computer has a program that shows folders.
bool canShowFolders();

// While it lives, a window may open others; when it ends, the window is
// active again and the focus is back where it was, whatever the other
// windows did with it.
class FocusKeeper
{
public:
    explicit FocusKeeper(QWidget *window);
    ~FocusKeeper();
    FocusKeeper(const FocusKeeper &) = delete;
    FocusKeeper &operator=(const FocusKeeper &) = delete;

private:
    QWidget *m_window;
    QWidget *m_focus;
};

// The toolkit's default error dialog: shows an error that escaped a handler.
void showException(const QString &text, QWidget *parent = nullptr);

// Application title used as the caption of the default error dialog.
QString applicationTitle();

} // namespace dialogs

#include <exception>
#include <functional>

namespace dialogs {
// Runs an event handler; an error escaping it (a refused statement) is shown
// in the default error dialog and the program goes on.
template<typename Fn>
void guarded(Fn &&fn, QWidget *parent = nullptr)
{
    try {
        fn();
    } catch (const std::exception &e) {
        showException(QString::fromUtf8(e.what()), parent);
    }
}

// A slot that runs a window's handler guarded.
template<typename W>
auto handler(W *window, void (W::*method)())
{
    return [window, method] { guarded([&] { (window->*method)(); }, window); };
}
} // namespace dialogs
