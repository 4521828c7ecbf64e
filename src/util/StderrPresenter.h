#pragma once

#include <cstdio>

#include "util/MessagePresenter.h"

// The default presenter: writes "caption: text" to a stream (stderr unless
// told otherwise). A question (OK/Cancel or Yes/No styles) is answered with
// the preset answer, which by default refuses: Cancel or No.
class CStderrPresenter : public IMessagePresenter {
public:
    explicit CStderrPresenter(std::FILE* stream = nullptr);
    [[nodiscard]] int Present(const std::string& caption, const std::string& text,
                              uint32_t style) override;
    // 1 answers questions with OK/Yes, 0 with Cancel/No.
    void SetQuestionAnswer(bool yes) { m_answerYes = yes; }

private:
    std::FILE* m_stream;
    bool m_answerYes = false;
};
