// Small helpers every window uses to build its controls.
#include "Widgets.h"

#include <exception>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

namespace widgets {

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    return named(new QPushButton(caption, parent), name);
}

QHBoxLayout *buttonBar(std::initializer_list<QWidget *> left, std::initializer_list<QWidget *> right)
{
    auto *bar = new QHBoxLayout;
    for (QWidget *w : left)
        bar->addWidget(w);
    // The stretch pushes the right-hand group to the bar's right edge.
    bar->addStretch(1);
    for (QWidget *w : right)
        bar->addWidget(w);
    return bar;
}

void buttonShortcut(QWidget *window, QAbstractButton *button, const QList<QKeySequence> &keys, const QString &tip)
{
    button->setToolTip(tip);
    // The action is owned by the button and deleted with it. Added to the window with
    // WindowShortcut context, its keys work while any widget in that window has focus.
    auto *action = new QAction(button);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, button, [button] {
        if (button->isEnabled() && button->isVisible())
            button->click();
    });
    window->addAction(action);
}

QLineEdit *displayField(QWidget *parent, const char *name)
{
    auto *edit = named(new QLineEdit(parent), name);
    edit->setReadOnly(true);
    // NoFocus keeps it out of the tab order, so Tab skips it.
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

Busy::Busy(std::initializer_list<QWidget *> controls, QWidget *grid) : m_controls(controls), m_grid(grid)
{
    // The destructor later enables each of these controls, whatever their state was before.
    for (QWidget *w : m_controls)
        w->setEnabled(false);
    // A null grid is allowed: then only the controls are disabled.
    if (m_grid)
        m_grid->setUpdatesEnabled(false);
}

Busy::~Busy()
{
    for (QWidget *w : m_controls)
        w->setEnabled(true);
    if (m_grid)
        m_grid->setUpdatesEnabled(true);
}

ExportProgress::ExportProgress(QPushButton *button, int total)
    : m_button(button), m_total(total < 0 ? QStringLiteral("...") : QString::number(total)),
      m_wasVisible(button->window()->isVisible())
{
    show(0);
}

ExportProgress::~ExportProgress()
{
    // A closed window gets its plain caption back. During stack unwinding from an exception the
    // count reached stays; otherwise the count is made whole.
    if (closedMeanwhile())
        m_button->setText(QStringLiteral("Excel"));
    else if (std::uncaught_exceptions() == 0) // a failed export keeps the count it reached
        finish();
}

void ExportProgress::finish()
{
    // No "..." once every row is written: the count is whole.
    m_total = QString::number(m_written);
    show(m_written);
}

bool ExportProgress::closedMeanwhile() const { return m_wasVisible && !m_button->window()->isVisible(); }

void ExportProgress::show(int written)
{
    // Once the window is closed its button keeps the caption the closing gave it.
    if (!closedMeanwhile())
        m_button->setText(QStringLiteral("Excel (%1 из %2)").arg(written).arg(m_total));
}

void ExportProgress::wrote(int written)
{
    m_written = written;
    show(written);
    // Lets the window repaint after each row; user input is processed too, which is why Busy
    // disables the window's buttons.
    QCoreApplication::processEvents();
}

QString exportName(const QString &caption, int month, int year)
{
    QString name = caption;
    // Strips a trailing number in brackets: "Табель (3)" becomes "Табель". Month 3 of 2026 then
    // adds " 03.2026", and simplified() collapses the spaces.
    name.remove(QRegularExpression(QStringLiteral("\\s*\\(\\d+\\)\\s*$")));
    if (month > 0)
        name += QStringLiteral(" %1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    return name.simplified();
}

QRect fittedGeometry(const QRect &window, const QMargins &frame, const QRect &available, const QSize &minimum)
{
    // The room excludes the frame, so the title bar and borders fit on screen as well.
    const QRect room = available.marginsRemoved(frame);
    // Capped to the room first, then raised to the minimum, so the minimum wins and the result can
    // still exceed the room.
    QRect fitted(window.topLeft(), window.size().boundedTo(room.size()).expandedTo(minimum));
    if (fitted.right() > room.right())
        fitted.moveRight(room.right());
    if (fitted.bottom() > room.bottom())
        fitted.moveBottom(room.bottom());
    // Left and top are checked last, so a window larger than the room keeps its top-left corner
    // (and its title bar) visible. With a room spanning 0..999, a window 300 wide at x=900 is
    // moved to x=700.
    if (fitted.left() < room.left())
        fitted.moveLeft(room.left());
    if (fitted.top() < room.top())
        fitted.moveTop(room.top());
    return fitted;
}

namespace {

class ScreenKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            fit(static_cast<QWidget *>(watched));
        // Never consumes the event: showing goes on as usual.
        return false;
    }

private:
    static void fit(QWidget *w)
    {
        // Windows and dialogs; menus and drop-downs place themselves.
        if (!w->isWindow() || (w->windowType() != Qt::Window && w->windowType() != Qt::Dialog))
            return;
        QScreen *screen = w->screen();
        if (!screen)
            return;
        // The desktop's frame once known; before the first showing, a title
        // bar's and borders' worth.
        const QRect inner = w->geometry();
        const QRect outer = w->frameGeometry();
        // Before the first showing, frameGeometry equals geometry, so a guessed frame is used
        // instead.
        const QMargins frame = outer != inner ? QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                                         outer.right() - inner.right(), outer.bottom() - inner.bottom())
                                              : QMargins(4, 30, 4, 4);
        // A window of fixed size gives way too, down to what its layout needs.
        const bool fixed = w->minimumSize() == w->maximumSize();
        // A fixed-size window may shrink to its layout's minimum hint, but never below 1×1.
        const QSize minimum = fixed ? w->minimumSizeHint().expandedTo(QSize(1, 1)) : w->minimumSize();
        const QRect fitted = fittedGeometry(inner, frame, screen->availableGeometry(), minimum);
        if (fitted == inner)
            return;
        const bool moved = w->testAttribute(Qt::WA_Moved);
        // A fixed window's minimum is lowered first; otherwise setGeometry could not make it
        // smaller.
        if (fitted.size() != inner.size() && fixed)
            w->setMinimumSize(minimum);
        w->setGeometry(fitted);
        // A dialog not placed by the program is centred again at its next showing.
        w->setAttribute(Qt::WA_Moved, moved);
    }
};

} // namespace

void keepWindowsOnScreen()
{
    static ScreenKeeper *keeper = nullptr;
    // The static keeps the filter to a single install; before the application object exists,
    // nothing is done.
    if (keeper || !qApp)
        return;
    // Owned by the application object, so it is deleted along with it.
    keeper = new ScreenKeeper(qApp);
    qApp->installEventFilter(keeper);
}

// Override cursors stack, so each WaitCursor's destructor removes exactly the one it set.
WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }

} // namespace widgets
