// What a scan is and what its searchable PDF is called: apart from the
// engine, so that programs that load the engine only when they recognise can
// use them.
#include <cstring>
#include <fstream>

#include "ocr/SearchablePdf.h"

CSearchablePdf::Kind CSearchablePdf::KindOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[5] = {};
    in.read(head, sizeof head);
    if (in.gcount() < 4)
        return Kind::Unknown;
    if (static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xD8)
        return Kind::Jpeg;
    if (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0)
        return Kind::Tiff;
    if (in.gcount() == 5 && std::memcmp(head, "%PDF-", 5) == 0)
        return Kind::Pdf;
    return Kind::Unknown;
}

std::string CSearchablePdf::OutputName(const std::string& input, Kind kind,
                                       const std::string& folder) {
    const size_t slash = input.rfind('/');
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    const std::string dir = !folder.empty()              ? folder
                            : slash == std::string::npos ? std::string(".")
                                                         : input.substr(0, slash);
    return dir + "/" + name + (kind == Kind::Pdf ? ".ocr.pdf" : ".pdf");
}
