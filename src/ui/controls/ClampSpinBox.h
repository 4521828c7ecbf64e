#pragma once

#include <QSpinBox>

// A number field with spin buttons that accepts any digits while the
// person types and clamps the number into its range when the field loses
// the focus, instead of refusing the keystroke.
class CClampSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit CClampSpinBox(QWidget* parent = nullptr);

    // The typed number clamped into the range (the minimum for no digits).
    int ClampedText() const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};
