// The norm grid of one operation (TForm22).
#pragma once

#include <QDialog>

class DBGrid;
class QPushButton;
class Table;

// "Норматив": the norm rows of one operation, edited in place. An operation
// always keeps at least one norm row.
class TForm22 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm22(QWidget *parent = nullptr);
    ~TForm22() override;

    DBGrid *DBGrid1;
    QPushButton *Button1; // "Сохранить", also on Esc
    QPushButton *Button2; // "Удалить"
    Table *norm;

    // Shows the norms of an operation.
    void showFor(int operationId);
    void deleteNorm();
    void save();
    // Esc and the close box save as "Сохранить" does; a failure is shown and
    // the window stays open, like any other handler's.
    void reject() override;

private:
    int m_operation = 0;
    bool m_reloading = false;
};

extern TForm22 *Form22;
