#pragma once

#include <QHeaderView>

// A list header that ignores the mouse: columns can be neither resized nor
// clicked with it.
class CFixedHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CFixedHeaderCtrl(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
