#include "ui/resource/DialogResource.h"

#include <vector>

#include "ui/resource/FrameResource.h"
#include "ui/resource/ResourceTypes.h"
#include "util/ResourceLibrary.h"

bool CDialogResource::Parse(std::string_view text) {
    m_loaded = false;
    m_caption.clear();
    m_texts.clear();
    // Collected in locals first, so a bad line halfway through leaves the members empty rather
    // than partly filled. If an ID occurs twice, the later text wins.
    std::string caption;
    std::map<unsigned, std::string> texts;
    for (std::string_view line : SplitResourceLines(text)) {
        const std::vector<std::string_view> fields = SplitResourceFields(line, 2);
        if (fields.size() != 2)
            return false;
        unsigned id = 0;
        if (fields[0] == "CAPTION")
            caption = std::string(fields[1]);
        else if (ParseResourceId(fields[0], id))
            texts[id] = std::string(fields[1]);
        else
            return false;
    }
    m_caption = std::move(caption);
    m_texts = std::move(texts);
    m_loaded = true;
    return true;
}

bool CDialogResource::Load(uint32_t templateId) {
    const void* data = nullptr;
    std::size_t size = 0;
    if (!FindLibraryResource(templateId, kResourceDialog, &data, &size) || data == nullptr) {
        // An empty template always parses.
        (void)Parse({});
        m_loaded = false;
        return false;
    }
    return Parse(std::string_view(static_cast<const char*>(data), size));
}

std::string CDialogResource::Text(unsigned controlId) const {
    const auto found = m_texts.find(controlId);
    return found == m_texts.end() ? std::string() : found->second;
}
