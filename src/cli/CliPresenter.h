#pragma once

#include <string>

#include "util/MessagePresenter.h"

// Messages of the command line: the report's text on stderr. Questions are
// refused (Cancel or No) unless the front end said yes beforehand. The
// failure of a wait that a stop signal cancelled is not shown.
class CCliPresenter : public IMessagePresenter {
public:
    [[nodiscard]] int Present(const std::string& caption, const std::string& text,
                              uint32_t style) override;
    void SetAnswerYes(bool yes) { m_answerYes = yes; }
    // The printer's host, for messages that name the cause ("cannot
    // resolve host X") where the program's own text does not.
    void SetHost(const std::string& host) { m_host = host; }

private:
    // The text to print for the pending message: the cause named where the
    // command line knows it, else text.
    [[nodiscard]] std::string CauseText(const std::string& text) const;

    bool m_answerYes = false;
    std::string m_host;
};
