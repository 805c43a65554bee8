// A drop-down list over a dataset, keyed by one field.
#include "LookupCombo.h"

#include "data/Dataset.h"

LookupCombo::LookupCombo(QWidget *parent) : QComboBox(parent)
{
    setMaxVisibleItems(10);
    // Each change of the current index, whether picked by the user or set in code, goes through
    // follow, which stores the new key and makes its row the dataset's current row.
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &LookupCombo::follow);
}

void LookupCombo::setLookup(Dataset *dataset, const QString &keyField, const QString &listField)
{
    m_dataset = dataset;
    m_keyField = keyField;
    m_listField = listField;
    reload();
}

void LookupCombo::reload()
{
    const QSignalBlocker block(this);
    clear();
    if (!m_dataset || !m_dataset->isActive())
        return;
    const int keyIndex = m_dataset->fieldIndex(m_keyField);
    const int listIndex = m_dataset->fieldIndex(m_listField);
    for (int row = 0; row < m_dataset->recordCount(); ++row)
        addItem(Dataset::displayText(m_dataset->valueAt(row, listIndex)), m_dataset->valueAt(row, keyIndex));
    // Chooses the key held before the reload again; if the reloaded rows lack it, no item is
    // chosen (index -1), but m_key keeps it.
    setKeyValue(m_key);
}

QVariant LookupCombo::keyValue() const { return currentIndex() >= 0 ? currentData() : QVariant(); }

void LookupCombo::setKeyValue(const QVariant &key)
{
    m_key = key;
    int found = -1;
    // Keys are compared as 64-bit integers, so item data 2024 matches a key of 2024 whatever its
    // variant type. A null or invalid key finds nothing and clears the choice.
    for (int i = 0; i < count() && key.isValid() && !key.isNull(); ++i)
        if (itemData(i).toLongLong() == key.toLongLong()) {
            found = i;
            break;
        }
    setCurrentIndex(found);
    if (found >= 0 && m_dataset)
        m_dataset->locate(m_keyField, key);
}

void LookupCombo::follow(int index)
{
    if (index < 0)
        return;
    m_key = itemData(index);
    if (m_dataset && m_key.isValid())
        m_dataset->locate(m_keyField, m_key);
}

void LookupCombo::offerKey(qint64 key)
{
    int at = 0;
    // Assumes the items are sorted by ascending key. With keys 2023 and 2025, offering 2024 stops
    // at 2025 (at = 1) and inserts between them; a key already present returns at once.
    for (; at < count(); ++at) {
        const qint64 k = itemData(at).toLongLong();
        if (k == key)
            return;
        if (k > key)
            break;
    }
    const QSignalBlocker block(this);
    // insertItem can shift the current index, so the earlier choice is set again. The blocker
    // keeps follow from running, and setKeyValue moves the dataset itself.
    const QVariant chosen = m_key;
    insertItem(at, QString::number(key), QVariant(key));
    setKeyValue(chosen);
}
