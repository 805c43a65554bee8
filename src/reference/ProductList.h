// The products list and product picker (TForm3).
#pragma once

#include "widgets/ListWindow.h"

#include <optional>

class Dataset;
class QDate;
class DBGrid;
class QLineEdit;
class QPushButton;

// The products list: management from the main menu, and the product picker of
// the price card (mode 1).
class TForm3 : public ListWindow
{
    Q_OBJECT

public:
    enum Mode { Manage = 0, Picker = 1 };

    struct Pick
    {
        int id = 0;
        QString marka; // trimmed
    };

    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    DBGrid *DBGrid1;
    QLineEdit *Edit1;
    QPushButton *Button1, *Button2, *Button3, *Button4;
    // The product's operations, and its production records since a date.
    Dataset *ii_oper;
    Dataset *Izdel_Smena;

    // The day from which a product's production records are counted before a
    // delete: the first of last month in the year 2000 (December in January).
    static QString recordsSinceText(const QDate &today);

    void manage();
    std::optional<Pick> choose();

    void addProduct();
    void takeRow();
    void deleteProduct();

private:
    Pick m_pick;
};

extern TForm3 *Form3;
