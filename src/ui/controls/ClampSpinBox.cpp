/*
 * Lets out-of-range digits stand while they are typed: validate rates them intermediate rather
 * than invalid, and fixup later turns them into a number inside the range.
 */
#include "ui/controls/ClampSpinBox.h"

#include <algorithm>

CClampSpinBox::CClampSpinBox(QWidget* parent) : QSpinBox(parent) {
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setKeyboardTracking(false);
}

QValidator::State CClampSpinBox::validate(QString& input, int& pos) const {
    const QValidator::State standard = QSpinBox::validate(input, pos);
    if (standard != QValidator::Invalid)
        return standard;
    const QString digits = input.trimmed();
    // Nine digits fit in an int whatever they are; ten might not.
    if (digits.size() > 9)
        return QValidator::Invalid;
    for (const QChar c : digits) {
        if (!c.isDigit())
            return QValidator::Invalid;
    }
    return QValidator::Intermediate;
}

void CClampSpinBox::fixup(QString& input) const {
    bool ok = false;
    const long long typed = input.trimmed().toLongLong(&ok);
    // With a range of 1 to 100, 250 becomes 100, and empty text, which fails to parse, becomes 1.
    const long long value = ok ? std::clamp<long long>(typed, minimum(), maximum()) : minimum();
    input = QString::number(value);
}

int CClampSpinBox::ClampedText() const {
    QString text = cleanText();
    fixup(text);
    return text.toInt();
}
