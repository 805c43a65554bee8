// A drop-down list over a dataset, keyed by one field.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QVariant>

class Dataset;

// A drop-down list over a dataset: shows one field, keyed by another. The
// chosen key survives reopening the dataset; choosing a row also makes it the
// dataset's current row.
class LookupCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit LookupCombo(QWidget *parent = nullptr);

    void setLookup(Dataset *dataset, const QString &keyField, const QString &listField);
    // Refills the list from the dataset's rows (after it was reopened).
    void reload();

    QVariant keyValue() const;
    // 0 when nothing is chosen.
    qint64 key() const { return keyValue().toLongLong(); }
    void setKeyValue(const QVariant &key);
    // Offers a number key the dataset lacks, in its place among the others
    // (a year not yet in any row must still be choosable).
    void offerKey(qint64 key);

private:
    void follow(int index);
    QPointer<Dataset> m_dataset;
    QString m_keyField;
    QString m_listField;
    QVariant m_key;
};
