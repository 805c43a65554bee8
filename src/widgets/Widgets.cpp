// Small helpers every window uses to build its controls.
#include "Widgets.h"

#include <exception>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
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
    bar->addStretch(1);
    for (QWidget *w : right)
        bar->addWidget(w);
    return bar;
}

QLineEdit *displayField(QWidget *parent, const char *name)
{
    auto *edit = named(new QLineEdit(parent), name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

Busy::Busy(std::initializer_list<QWidget *> controls, QWidget *grid) : m_controls(controls), m_grid(grid)
{
    for (QWidget *w : m_controls)
        w->setEnabled(false);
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
    QCoreApplication::processEvents();
}

QString exportName(const QString &caption, int month, int year)
{
    QString name = caption;
    name.remove(QRegularExpression(QStringLiteral("\\s*\\(\\d+\\)\\s*$")));
    if (month > 0)
        name += QStringLiteral(" %1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    return name.simplified();
}

WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }

} // namespace widgets
