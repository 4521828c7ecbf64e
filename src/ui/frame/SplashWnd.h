#pragma once

#include <QBasicTimer>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QEvent;

// The splash window shown while the program starts: bitmap 160 of the
// resource library in a borderless window centred on the screen, gone
// after one second or at the first mouse button or key press. One at a
// time, process-wide.
class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr uint32_t kBitmapId = 160;
    static constexpr int kFallbackWidth = 360;
    static constexpr int kFallbackHeight = 240;
    static constexpr int kShowMs = 1000;

    static void EnableSplash(bool enable);
    [[nodiscard]] static bool IsEnabled();
    // Nothing when disabled, already shown, or when the library has no
    // bitmap 160. A bitmap that cannot be read gets a white 360 x 240 area.
    static void ShowSplash(QWidget* parent);
    static void HideSplash();
    // A mouse button or key press while the splash exists hides it; true
    // when it did. The event is processed normally either way.
    static bool SplashPreTranslate(const QEvent* event);
    static CSplashWnd* Current();

    bool HasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CSplashWnd(QPixmap picture, QWidget* parent);

    QPixmap m_picture;
    QPointer<QWidget> m_parent;
    QBasicTimer m_timer;
};
