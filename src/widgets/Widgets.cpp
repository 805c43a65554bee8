// Small helpers every window uses to build its controls.
#include "Widgets.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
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

WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }

} // namespace widgets
