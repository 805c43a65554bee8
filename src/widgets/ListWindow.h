// What the reference list windows share: search, pickers, button bars.
#pragma once

#include "data/DatasetModel.h"
#include "widgets/DBGrid.h"
#include "widgets/Dialogs.h"

#include <QDialog>
#include <QPushButton>

#include <functional>

class Dataset;
class QLineEdit;

// What the reference lists have in common: a search field that filters the
// list by the typed prefix and moves it with Up and Down, management and
// picker modes (the window's Tag), the picked flag, and going back to a row.
class ListWindow : public QDialog
{
    Q_OBJECT

public:
    // Which key presses the search field keeps after Up and Down have moved the list.
    enum class SearchKeys {
        AllButUpDown, // every other key works as usual
        TypingOnly,   // only typed characters, Backspace and Enter; Delete, arrows, Home, End do nothing
    };

    int Tag = 0;
    // 1 once a row was taken in a picker mode; 0 each time the window is shown.
    int picked = 0;

protected:
    explicit ListWindow(QWidget *parent = nullptr);

    // Where the typed text must stand in the field.
    enum class SearchMatch {
        Prefix,   // "<field> like '<text>%'"; an empty text ends the search
        Anywhere, // "<field> like '%<text>%'"; a text of blanks ends the search
    };

    // The search field filters dataset(); an empty text switches the filter
    // off, or back to baseFilter() when one is given.
    void setSearch(QLineEdit *edit, std::function<Dataset *()> dataset, const QString &field, SearchKeys keys,
                   std::function<QString()> baseFilter = {}, SearchMatch match = SearchMatch::Prefix);
    QLineEdit *searchField() const { return m_search; }

    // The list's grid (DBGrid1) over a dataset, and its search field (Edit1).
    DBGrid *makeGrid(Dataset *dataset, const QVector<GridColumn> &columns, const QVector<bool> &visible = {});
    QLineEdit *makeSearchField(const QString &placeholder = QStringLiteral("Поиск"));

    // The usual wiring: add, take (also a double click on the grid), delete
    // and exit buttons of a list window.
    template<typename W>
    void wireButtons(W *window, DBGrid *grid, QPushButton *add, void (W::*addRow)(), QPushButton *take,
                     void (W::*takeRow)(), QPushButton *remove, void (W::*removeRow)(), QPushButton *exit)
    {
        connect(add, &QPushButton::clicked, this, dialogs::handler(window, addRow));
        connect(take, &QPushButton::clicked, this, dialogs::handler(window, takeRow));
        connect(grid, &QAbstractItemView::doubleClicked, this, dialogs::handler(window, takeRow));
        connect(remove, &QPushButton::clicked, this, dialogs::handler(window, removeRow));
        connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    }

    // Sets the buttons for a picker (take button "Выбрать", default; the others
    // hidden; search field shown, emptied) or for management ("Изменить", not
    // default; search field emptied, the list whole).
    void preparePicker(QPushButton *take, std::initializer_list<QPushButton *> hidden);
    void prepareManagement(QPushButton *take, std::initializer_list<QPushButton *> shown);

    // Shows the list modally as a picker in a mode, its dataset open around it
    // (placed by `place` once open); true when a row was taken. With
    // `hideSearchAfter` the search field is emptied and hidden again and the
    // take button stops being the default one.
    bool runPicker(int mode, Dataset *data, QPushButton *take, std::initializer_list<QPushButton *> hidden,
                   bool hideSearchAfter, const std::function<void()> &place = {});

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // Stands on the row number when the dataset still has it.
    static void returnToRow(Dataset *dataset, int number);

private:
    void applySearch();
    QLineEdit *m_search = nullptr;
    std::function<Dataset *()> m_dataset;
    std::function<QString()> m_baseFilter;
    QString m_field;
    SearchKeys m_keys = SearchKeys::AllButUpDown;
    SearchMatch m_match = SearchMatch::Prefix;
};
