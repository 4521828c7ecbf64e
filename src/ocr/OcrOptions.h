#pragma once

#include <atomic>
#include <functional>
#include <string>

// How a document is recognised.
struct SOcrOptions {
    // Tesseract's language names joined by '+', the first the main one.
    std::string languages = "eng";
    // Pages recognised at once; 0: one for each core.
    int jobs = 0;
    // The resolution assumed for a picture or PDF page that names none.
    int defaultDpi = 300;
    // Set by another thread to end the work after the pages in hand.
    // Also asked inside a page's recognition, so a cancel ends a long page.
    const std::atomic<int>* cancel = nullptr;
    // Told (pages done, pages of the document) each time a page is through,
    // in page order, from one of the recognising threads at a time.
    std::function<void(int done, int total)> progress;
};
