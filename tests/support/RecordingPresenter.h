#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/MessagePresenter.h"

// Takes every message and question instead of a person and answers with
// the preset answer.
class CRecordingPresenter : public IMessagePresenter {
public:
    int Present(const std::string& caption, const std::string& text, uint32_t style) override {
        captions.push_back(caption);
        texts.push_back(text);
        styles.push_back(style);
        if (whileAsked)
            whileAsked();
        return answer;
    }
    bool Saw(const std::string& part) const {
        for (const std::string& text : texts) {
            if (text.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    void Clear() {
        captions.clear();
        texts.clear();
        styles.clear();
    }

    int answer = kButtonOk;
    // Runs while a message is shown, before the answer is given.
    std::function<void()> whileAsked;
    std::vector<std::string> captions;
    std::vector<std::string> texts;
    std::vector<uint32_t> styles;
};
