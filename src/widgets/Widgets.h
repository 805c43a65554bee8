// Small helpers every window uses to build its controls.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <QKeySequence>
#include <QList>
#include <QString>

#include <initializer_list>

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// Small helpers every window uses to build its controls.
namespace widgets {

// Gives an object its name (controls are found by name, by tests too).
template<typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption);

// Keys of a window for one of its buttons (or check boxes): they do what a
// click does, and nothing while the button is disabled or hidden. The
// tooltip names them.
void buttonShortcut(QWidget *window, QAbstractButton *button, const QList<QKeySequence> &keys, const QString &tip);

// A read-only field outside the tab order: what a picker chose, a price.
QLineEdit *displayField(QWidget *parent, const char *name);

// While an export writes its rows and lets the window repaint, the window's
// own buttons wait and the grid does not redraw under it.
class Busy
{
public:
    Busy(std::initializer_list<QWidget *> controls, QWidget *grid);
    ~Busy();
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    QList<QWidget *> m_controls;
    QWidget *m_grid;
};

// The count an export shows on its button while it writes: "Excel (k из N)",
// or "Excel (k из ...)" when N is not known ahead; the window repaints after
// each row. When the export ends the count is whole: "Excel (k из k)". A
// window closed during the export has its button read "Excel" again when the
// export ends, as after any other closing.
class ExportProgress
{
public:
    explicit ExportProgress(QPushButton *button, int total = -1);
    ~ExportProgress();
    ExportProgress(const ExportProgress &) = delete;
    ExportProgress &operator=(const ExportProgress &) = delete;

    // written rows so far.
    void wrote(int written);
    // Every row is written (also said when it ends).
    void finish();

private:
    void show(int written);
    bool closedMeanwhile() const;
    QPushButton *m_button;
    QString m_total;
    bool m_wasVisible;
    int m_written = 0;
};

// The name of a window's workbook: its caption without the window's number,
// and the month when it shows one ("Общий табель ЗП 11.2026").
QString exportName(const QString &caption, int month = 0, int year = 0);

// Where a window goes so that it and its frame lie within the available part
// of its screen (without the panels): its own size where that fits, else as
// large as fits but never below minimum; moved no further than needed.
QRect fittedGeometry(const QRect &window, const QMargins &frame, const QRect &available, const QSize &minimum);
// From now on every window the program shows is fitted so to its screen
// before it appears (once is enough; later calls do nothing).
void keepWindowsOnScreen();

// The hourglass for as long as it lives.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// A bar of buttons: some on the left, a stretch, the rest on the right.
QHBoxLayout *buttonBar(std::initializer_list<QWidget *> left, std::initializer_list<QWidget *> right);

} // namespace widgets
