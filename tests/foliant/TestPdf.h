#pragma once

#include <string>
#include <vector>

// Small PDF documents written for the Foliant tests.

struct TestPage {
    int width;   // points
    int height;  // points
    int rotate;  // the page's /Rotate
    bool halves; // lower half black, upper half left white; otherwise blank
};

// A page of the given size whose lower half is black.
TestPage HalfBlackPage(int width, int height, int rotate = 0);

std::string MakeTestPdf(const std::vector<TestPage>& pages);
// The same document, encrypted so that it opens only with userPassword.
std::string EncryptTestPdf(const std::string& pdf, const char* userPassword);
// A document whose page tree holds no page.
std::string MakePagelessPdf();
// Writes bytes to path; false when that fails.
bool WriteBytes(const std::string& path, const std::string& bytes);
