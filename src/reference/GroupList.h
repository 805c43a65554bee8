// The nomenclature groups list and group picker (TForm26).
#pragma once

#include "widgets/ListWindow.h"

#include <optional>

class Dataset;
class DBGrid;
class QLineEdit;
class QPushButton;

// The nomenclature groups list: management from the main menu, and the group
// picker of the household works card (mode 24).
class TForm26 : public ListWindow
{
    Q_OBJECT

public:
    enum Mode { Manage = 0, Picker = 24 };

    struct Pick
    {
        qint64 id = 0;
        QString caption; // as stored
    };

    explicit TForm26(QWidget *parent = nullptr);
    ~TForm26() override;

    DBGrid *DBGrid1;
    QPushButton *Button2, *Button3, *Button1, *Button4;
    QLineEdit *Edit1;
    // The groups, and what depends on one of them.
    Dataset *item;
    Dataset *item_gds;

    void manage();
    std::optional<Pick> choose();

    void addGroup();
    void takeRow();
    void deleteGroup();

private:
    Pick m_pick;
};

extern TForm26 *Form26;
