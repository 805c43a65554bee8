// The household works / average piecework card (TForm24).
#pragma once

#include "data/Transaction.h"

#include <QDialog>

class Dataset;
class DigitEdit;
class LookupCombo;
class QCheckBox;
class QLineEdit;
class QPushButton;

// One line of household works or average piecework added (Tag 0) or changed
// (Tag 1); opened only by the household works list, which gives the date, the
// holiday flag and, for a change, the line.
class TForm24 : public QDialog
{
    Q_OBJECT

public:
    enum Mode { Add = 0, Change = 1 };

    explicit TForm24(QWidget *parent = nullptr);
    ~TForm24() override;

    int Tag = Add;
    qint64 workerId = 0;
    qint64 groupId = 0;
    // The line a change was opened on.
    qint64 lineId = 0;

    QLineEdit *Edit1; // worker
    QPushButton *Button3;
    QLineEdit *Edit2; // group
    QPushButton *Button4;
    LookupCombo *cb_type_work;
    DigitEdit *Edit6; // hours
    QLineEdit *DBEdit1; // the hourly price the line gets: norm × holiday × night
    QLineEdit *DBEdit2; // that price × hours
    QCheckBox *CBox1;   // "Ночные"
    QPushButton *Button1; // "Записать"
    QPushButton *Button6; // "Выход"

    // The kinds 7777 and 7778 with their norm prices.
    Dataset *type_work;

    // Set up by the list before it shows the card.
    void prepareAdd();
    void prepareChange(const Dataset &line);

    // Handlers, callable by tests as the user would trigger them.
    void pickWorker();
    void pickGroup();
    void save();

    // The hourly price a save would store, from the kind's norm price, the
    // list's "Выходной" and this card's "Ночные".
    double priceToStore() const;

private:
    void showPrice();
    // Every try of one save carries the same key, so a save repeated after a
    // lost connection is kept once.
    db::SaveKey m_saveKey;
};

extern TForm24 *Form24;
