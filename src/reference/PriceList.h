// The price list of operations and the operation picker (TForm4).
#pragma once

#include "widgets/ListWindow.h"

#include <optional>

class Dataset;
class DBGrid;
class QCheckBox;
class QLineEdit;
class QPushButton;

// "Цены (4)": operations with their prices. Management from the main menu;
// the operation picker of the record editor (mode 1), which also works out
// the record's piece price; the price list export.
class TForm4 : public ListWindow
{
    Q_OBJECT

public:
    enum Mode { Manage = 0, Picker = 1 };

    // What the record editor takes from a picked operation.
    struct Pick
    {
        int itemId = 0;
        int operId = 0;
        int naimen = 0;
        double price = 0;  // piece price with the day-off and shift factors
        double basePrice = 0; // the operation's own price
        QString text;      // "marka; kind; Готовая продукция|Заготовки"
    };

    explicit TForm4(QWidget *parent = nullptr);
    ~TForm4() override;

    DBGrid *DBGrid1;
    QPushButton *Button1, *Button2, *Button3, *Button5, *Button4;
    QCheckBox *CheckBox1; // "Цены": a double click opens the norms
    QLineEdit *Edit1;
    Dataset *XLS_Rep;

    void manage();
    // Opens the list as the operation picker, standing on the record's
    // operation (0 for a new record: the first row).
    std::optional<Pick> choose(int currentOperation);
    // What picking an operation gives the record editor, whichever way it was
    // found: its piece price for the journal's day and shift, and its text.
    static Pick pickOf(int itemId, int operId, int naimen, double basePrice, const QString &marka, const QString &kind);

    void addOperation();
    void takeRow();
    void doubleClick();
    void deleteOperation();
    void exportPrices();

private:
    Pick m_pick;
};

extern TForm4 *Form4;
