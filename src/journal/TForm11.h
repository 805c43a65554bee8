#pragma once

#include <QDialog>

class Dataset;
class QDateEdit;
class QLabel;
class QLineEdit;

// The production record editor: adds, changes and copies one record. The
// journal prepares it (date, texts, ids, mode in Tag) and shows it modally.
class TForm11 : public QDialog
{
    Q_OBJECT

public:
    enum Mode { None = 0, Add = 1, Change = 2, Copy = 3 };

    explicit TForm11(QWidget *parent = nullptr);
    ~TForm11() override;

    int Tag = None;

    QDateEdit *DTimeP;
    QLineEdit *Edit1; // worker
    QLineEdit *Edit2; // product; operation kind; finished or semi-finished
    QLineEdit *Edit3; // quantity
    QLineEdit *Edit4; // rejects
    QLineEdit *Edit5; // colour
    QLineEdit *Edit6; // hours
    QLineEdit *Edit7; // price
    QLineEdit *Edit9; // quantity x price
    QLabel *Label6;

    double price = 0;
    int workerId = 0;
    int itemId = 0;
    int operId = 0;

    // False while the editor only takes what the journal prepares.
    bool canSave() const { return false; }

    // Brigade members of the record being entered.
    Dataset *person;
};

extern TForm11 *Form11;
