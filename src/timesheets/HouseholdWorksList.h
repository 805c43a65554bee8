// The household works list (TForm25) and the average piecework price.
#pragma once

#include <QDialog>

class Dataset;
class DataSource;
class DatePicker;
class DayOffBox;
class DBGrid;
class QPushButton;

// The household-works and average-piecework lines of one date: added and
// changed through the card, deleted here; and "Расчитать ср.сд.", which
// prices every average-piecework line of the date's month.
class TForm25 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm25(QWidget *parent = nullptr);
    ~TForm25() override;

    DBGrid *DBGrid1;
    DataSource *DataSource1;
    QPushButton *Button5; // "Добавить"
    QPushButton *Button6; // "Изменить"
    QPushButton *Button7; // "Удалить"
    QPushButton *Button1; // "Расчитать ср.сд."
    DatePicker *DTPcker1;
    DayOffBox *CBox1;     // "Выходной": holiday prices
    QPushButton *Button8; // "Выход"

    // The lines of the date.
    Dataset *fatigue;
    // The shift new lines get.
    int i_smena = 1;

    // Set up on a date before the list is shown: the lines of that date.
    void openOn(const QDate &date);
    // Reloads the lines, back on the same row number.
    void reloadLines();

    // Handlers, callable by tests as the user would trigger them.
    void activate();
    void dateChanged();
    void addLine();
    void changeLine();
    void deleteLine();
    void priceAveragePiecework();

private:
    void showCard();
};

extern TForm25 *Form25;
