// A list of suggestions under a text field, filled as the user types.
#pragma once

#include <QListWidget>
#include <QVector>

#include <functional>

class QLineEdit;
class QPushButton;

// Rows that match what is typed into a field, shown under it inside its
// window (no window of its own: the focus stays in the field). Up and Down
// move in the list, Enter or a click takes the row (Enter takes the first
// when none was moved to), Esc closes the list. A text that matches nothing
// says so in the list and leaves the field as it is. F4 presses the field's
// browse button, where the whole list can be looked through.
class SuggestionList : public QListWidget
{
    Q_OBJECT

public:
    struct Suggestion
    {
        int key = 0; // handed back by taken()
        QString label;
    };
    using Suggest = std::function<QVector<Suggestion>(const QString &text)>;

    // suggest: what the text matches, best first. nothingFound: the line
    // shown for a text that matches nothing (what to do instead). settled:
    // whether the field already holds a choice, so that Enter goes on.
    SuggestionList(QLineEdit *field, Suggest suggest, std::function<QString(const QString &text)> nothingFound,
                   std::function<bool()> settled);

    void setBrowseButton(QPushButton *button) { m_browse = button; }
    // How many rows are listed at most (the best ones).
    static constexpr int MostRows = 8;

signals:
    // A row was taken: the field's owner fills the field from it.
    void taken(int key);
    // Enter on a field whose choice stands: go on to the next field.
    void passed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lists what the field's text matches; false when nothing does.
    bool refresh();
    void take(QListWidgetItem *item);
    void step(int by);
    void place();

    QLineEdit *m_field;
    QPushButton *m_browse = nullptr;
    Suggest m_suggest;
    std::function<QString(const QString &)> m_nothingFound;
    std::function<bool()> m_settled;
};
