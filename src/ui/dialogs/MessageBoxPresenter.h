#pragma once

#include <QMessageBox>

#include <memory>

#include "util/MessagePresenter.h"

// Messages and questions of the program as message boxes. The style's low
// four bits choose the buttons (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore,
// 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel), the next four the icon
// (0x10 critical, 0x20 question, 0x30 warning, 0x40 information) and the
// next four the default button (0x100 the second, 0x200 the third). The
// owner is the active window; the worker's notifications wait meanwhile.
class CMessageBoxPresenter : public IMessagePresenter {
public:
    [[nodiscard]] int Present(const std::string& caption, const std::string& text,
                              uint32_t style) override;

    // The box Present shows, for tests and for callers with their own loop.
    static std::unique_ptr<QMessageBox>
    BuildBox(const std::string& caption, const std::string& text, uint32_t style, QWidget* owner);
    // The answer (kButtonOk, kButtonCancel, ...) of a standard button.
    [[nodiscard]] static int ButtonResult(QMessageBox::StandardButton button);
};
