/*
 * Translates a numeric style into a QMessageBox and the clicked button back into a numeric answer.
 * BuildBox reads the style's bit groups through the tables and makes the box without running it;
 * Present adds the owner and the notification hold, runs the box and maps the result with
 * ButtonResult.
 */
#include "ui/dialogs/MessageBoxPresenter.h"

#include <QApplication>
#include <QPushButton>

#include "ui/dialogs/NotifyGate.h"
#include "ui/resource/ResourceQt.h"

namespace {

constexpr int kButtonAbort = 3;
constexpr int kButtonRetry = 4;
constexpr int kButtonIgnore = 5;

struct ButtonSet {
    uint32_t style;
    std::size_t count;
    QMessageBox::StandardButton buttons[3];
};

// The order within a row matters: the default button in the style is an index into it. count tells
// how many of the three places are used.
constexpr ButtonSet kButtonSets[] = {
    {0x0, 1, {QMessageBox::Ok}},
    {0x1, 2, {QMessageBox::Ok, QMessageBox::Cancel}},
    {0x2, 3, {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}},
    {0x3, 3, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}},
    {0x4, 2, {QMessageBox::Yes, QMessageBox::No}},
    {0x5, 2, {QMessageBox::Retry, QMessageBox::Cancel}},
};

struct IconOfStyle {
    uint32_t style;
    QMessageBox::Icon icon;
};

constexpr IconOfStyle kIcons[] = {
    {0x10, QMessageBox::Critical},
    {0x20, QMessageBox::Question},
    {0x30, QMessageBox::Warning},
    {0x40, QMessageBox::Information},
};

struct ButtonAnswer {
    QMessageBox::StandardButton button;
    int answer;
};

constexpr ButtonAnswer kAnswers[] = {
    {QMessageBox::Ok, kButtonOk},         {QMessageBox::Cancel, kButtonCancel},
    {QMessageBox::Abort, kButtonAbort},   {QMessageBox::Retry, kButtonRetry},
    {QMessageBox::Ignore, kButtonIgnore}, {QMessageBox::Yes, kButtonYes},
    {QMessageBox::No, kButtonNo},
};

const ButtonSet& ButtonsOf(uint32_t style) {
    for (const ButtonSet& set : kButtonSets) {
        if (set.style == (style & 0xF))
            return set;
    }
    // A value without a row, such as 0x6, gets the single OK button.
    return kButtonSets[0];
}

QMessageBox::Icon IconOf(uint32_t style) {
    for (const IconOfStyle& entry : kIcons) {
        if (entry.style == (style & 0xF0))
            return entry.icon;
    }
    // Reached for 0 and for values not in the table, such as 0x50.
    return QMessageBox::NoIcon;
}

} // namespace

int CMessageBoxPresenter::ButtonResult(QMessageBox::StandardButton button) {
    for (const ButtonAnswer& entry : kAnswers) {
        if (entry.button == button)
            return entry.answer;
    }
    // 0 stands for a button without an entry; no entry in the table is meant to use it.
    return 0;
}

std::unique_ptr<QMessageBox> CMessageBoxPresenter::BuildBox(const std::string& caption,
                                                            const std::string& text, uint32_t style,
                                                            QWidget* owner) {
    auto box = std::make_unique<QMessageBox>(owner);
    box->setWindowTitle(CResourceQt::FromUtf8(caption));
    box->setText(CResourceQt::FromUtf8(text));
    // Without this Qt may take text that looks like markup for rich text; a message containing
    // tags is shown literally.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(IconOf(style));
    const ButtonSet& set = ButtonsOf(style);
    for (std::size_t i = 0; i < set.count; ++i)
        box->addButton(set.buttons[i]);
    // Style 0x124 gives Yes/No from 0x4, the question icon from 0x20 and index 1, so No is
    // preselected. An index beyond the row, such as 0x200 with two buttons, falls back to the
    // first.
    const std::size_t defaultIndex = (style >> 8) & 0xF;
    box->setDefaultButton(set.buttons[defaultIndex < set.count ? defaultIndex : 0]);
    return box;
}

int CMessageBoxPresenter::Present(const std::string& caption, const std::string& text,
                                  uint32_t style) {
    // Without an application object no widget can be made; 0 matches none of the button answers.
    if (QApplication::instance() == nullptr)
        return 0;
    // Taken before exec, whose nested event loop keeps delivering events, and held until the
    // method returns.
    CNotifyGate::CHold hold;
    // Null when no window of the program is active; the box then has no parent.
    QWidget* owner = QApplication::activeWindow();
    std::unique_ptr<QMessageBox> box = BuildBox(caption, text, style, owner);
    box->exec();
    const auto clicked = box->standardButton(box->clickedButton());
    if (clicked != QMessageBox::NoButton)
        return ButtonResult(clicked);
    // Closed without a button: the escape answer.
    return ButtonResult(box->escapeButton() != nullptr ? box->standardButton(box->escapeButton())
                                                       : QMessageBox::Cancel);
}
