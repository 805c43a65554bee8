// Fields that take whole or decimal numbers only.
#include "NumberEdits.h"

#include <QKeyEvent>

namespace {

bool asciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A key that types a character (as opposed to editing or moving keys).
bool typesCharacter(const QKeyEvent *event)
{
    return !event->text().isEmpty() && event->text().at(0).isPrint();
}

// Pasted or dropped text obeys the same rules as typed text.
void keepOnly(QLineEdit *edit, bool decimal)
{
    QString text = edit->text();
    QString clean;
    bool separator = false;
    for (QChar c : text) {
        if (asciiDigit(c)) {
            clean += c;
        } else if (decimal && !separator && (c == QLatin1Char(',') || c == QLatin1Char('.'))) {
            // One separator: "1,2,3" would reach the statement as three values.
            clean += QLatin1Char('.');
            separator = true;
        }
    }
    if (clean != text) {
        const int cursor = edit->cursorPosition() - (text.size() - clean.size());
        edit->setText(clean);
        edit->setCursorPosition(qMax(0, cursor));
    }
}

} // namespace

DigitEdit::DigitEdit(QWidget *parent) : QLineEdit(parent)
{
    // Whole numbers go into integer columns: nine digits always fit.
    setMaxLength(9);
    connect(this, &QLineEdit::textEdited, this, [this] { keepOnly(this, false); });
}

void DigitEdit::keyPressEvent(QKeyEvent *event)
{
    if (typesCharacter(event) && !asciiDigit(event->text().at(0)))
        return;
    QLineEdit::keyPressEvent(event);
}

void DigitEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    // A lone 0 clicked into is replaced by what is typed, not typed after
    // ("08"): before or after it means nothing.
    if (text() == QLatin1String("0") && !hasSelectedText())
        selectAll();
}

DecimalEdit::DecimalEdit(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(15);
    connect(this, &QLineEdit::textEdited, this, [this] { keepOnly(this, true); });
}

void DecimalEdit::keyPressEvent(QKeyEvent *event)
{
    if (typesCharacter(event)) {
        const QChar c = event->text().at(0);
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            QString rest = text();
            if (hasSelectedText())
                rest.remove(selectionStart(), selectedText().size());
            if (!rest.contains(QLatin1Char('.')))
                insert(QStringLiteral("."));
            return;
        }
        if (!asciiDigit(c))
            return;
    }
    QLineEdit::keyPressEvent(event);
}
