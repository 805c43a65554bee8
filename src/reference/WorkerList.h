// The workers list and worker picker (TForm5).
#pragma once

#include "widgets/ListWindow.h"

#include <optional>

class DBGrid;
class QLineEdit;
class QPushButton;

// The workers list: management from the main menu, and the worker picker of
// the record editor (mode 1), of the brigade entry (mode 11, asks the hours)
// and of the household works card (mode 24).
class TForm5 : public ListWindow
{
    Q_OBJECT

public:
    enum Mode { Manage = 0, RecordWorker = 1, BrigadeMember = 11, FatigueWorker = 24 };

    // A taken row: the worker's id and name (trimmed, except for the brigade,
    // which shows it as stored), and the hours of a brigade member.
    struct Pick
    {
        int id = 0;
        QString fio;
        int hours = 0;
    };

    explicit TForm5(QWidget *parent = nullptr);
    ~TForm5() override;

    DBGrid *DBGrid1;
    QPushButton *Button1, *Button2, *Button3, *Button4;
    QLineEdit *Edit1;

    // The main menu's "Рабочие": workers opened, list shown, workers closed.
    void manage();
    // Opens the list as a picker in a picker mode; the taken row, if any.
    std::optional<Pick> choose(Mode mode);

    // Handlers, callable by tests as the user would trigger them.
    void addWorker();
    void takeRow();
    void deleteWorker();

private:
    Pick m_pick;
};

extern TForm5 *Form5;
