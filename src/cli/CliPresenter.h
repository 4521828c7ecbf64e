#pragma once

#include "util/MessagePresenter.h"

// Messages of the command line: the report's text on stderr. Questions are
// refused (Cancel or No) unless the front end said yes beforehand. The
// failure of a wait that a stop signal cancelled is not shown.
class CCliPresenter : public IMessagePresenter {
public:
    [[nodiscard]] int Present(const std::string& caption, const std::string& text,
                              uint32_t style) override;
    void SetAnswerYes(bool yes) { m_answerYes = yes; }

private:
    bool m_answerYes = false;
};
