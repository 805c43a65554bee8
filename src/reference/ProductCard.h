// The product card (TForm7).
#pragma once

#include <QDialog>

class DecimalEdit;
class LookupCombo;
class QLineEdit;
class QPushButton;
class Table;

// The product card: one product entered (Tag 1) or changed (Tag 2).
class TForm7 : public QDialog
{
    Q_OBJECT

public:
    enum Mode { Add = 1, Change = 2 };

    explicit TForm7(QWidget *parent = nullptr);
    ~TForm7() override;

    int Tag = Add;
    QLineEdit *Edit1;   // marka
    DecimalEdit *Edit2; // "Расценка", the per-piece factor
    LookupCombo *cb_item;
    QPushButton *Button1;
    QPushButton *Button2;
    // Nomenclature groups in use, for the lookup.
    Table *item;

    void openGroups();
    void closeGroups();
    // "Записать".
    void save();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TForm7 *Form7;
