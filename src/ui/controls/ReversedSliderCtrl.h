#pragma once

#include <QSlider>

// A slider whose arrow and page keys are turned round: Page Up and Page
// Down swap, and so do the up and down arrows; Home and End stay.
class CReversedSliderCtrl : public QSlider {
    Q_OBJECT
public:
    explicit CReversedSliderCtrl(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The key the slider acts on for a pressed key.
    [[nodiscard]] static int TranslatedKey(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
