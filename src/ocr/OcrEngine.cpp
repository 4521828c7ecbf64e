#include "ocr/OcrEngine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "ocr/OcrErrors.h"
#include "ocr/OcrModuleEntry.h"

namespace {

struct LoadedEngine {
    ArkOcrMakeFunction make = nullptr;
    std::string failure;
};

// The folder of the running program, with a trailing '/'.
std::string OwnFolder() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "";
    const std::string exe(path, static_cast<std::size_t>(length));
    return exe.substr(0, exe.rfind('/') + 1);
}

// Loaded once and kept for the life of the process: its threads and
// Tesseract's process-wide state must outlive every recognition.
const LoadedEngine& Engine() {
    static LoadedEngine engine;
    static std::once_flag once;
    std::call_once(once, [] {
        // Beside the program itself; then the run path (a sanitizer's
        // dlopen searches from its own library, not from the program).
        void* handle = ::dlopen((OwnFolder() + kArkOcrModuleName).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            handle = ::dlopen(kArkOcrModuleName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = ::dlerror();
            engine.failure = why != nullptr ? why : kArkOcrModuleName;
            return;
        }
        engine.make = reinterpret_cast<ArkOcrMakeFunction>(::dlsym(handle, kArkOcrMakeSymbol));
        if (engine.make == nullptr)
            engine.failure = std::string(kArkOcrModuleName) + " has no " + kArkOcrMakeSymbol;
    });
    return engine;
}

} // namespace

int COcrEngine::Make(const std::string& input, const std::string& output,
                     const SOcrOptions& options, SOcrResult& result, CErrorInfo& error) {
    const LoadedEngine& engine = Engine();
    if (engine.make == nullptr) {
        result = SOcrResult();
        error.Set(kOcrEngineFailed,
                  ("The recognition engine cannot be loaded: " + engine.failure + ".").c_str(),
                  kStyleStop);
        return 0;
    }
    return engine.make(input, output, options, result, error);
}
