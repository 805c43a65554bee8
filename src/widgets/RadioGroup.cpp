// A captioned group of radio buttons.
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this))
{
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        // A button's id is its position in items, so itemIndex and setItemIndex count the same
        // way.
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    // Checked before the signal is connected, so the first choice emits no itemIndexChanged; with
    // no items nothing is checked and itemIndex gives -1.
    setItemIndex(0);
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit itemIndexChanged(id);
    });
}

int RadioGroup::itemIndex() const { return m_group->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    // An index with no button is ignored.
    if (QAbstractButton *b = m_group->button(index))
        b->setChecked(true);
}
