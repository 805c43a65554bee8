// The operation kinds list and kind picker (TForm8).
#pragma once

#include "widgets/ListWindow.h"

#include <optional>

class DBGrid;
class QLineEdit;
class QPushButton;

// The operation kinds list: management from the main menu, and the kind
// picker of the price card (mode 1).
class TForm8 : public ListWindow
{
    Q_OBJECT

public:
    enum Mode { Manage = 0, Picker = 1 };

    struct Pick
    {
        int id = 0;
        QString vid; // trimmed
    };

    explicit TForm8(QWidget *parent = nullptr);
    ~TForm8() override;

    DBGrid *DBGrid1;
    QLineEdit *Edit1;
    QPushButton *Button1, *Button2, *Button3, *Button4;

    void manage();
    std::optional<Pick> choose();

    void addKind();
    void takeRow();
    void deleteKind();

private:
    Pick m_pick;
};

extern TForm8 *Form8;
