#pragma once

#include <functional>

// Holds back the worker's notifications and posted commands while the user
// interface thread runs a nested event loop (a message box, a modal dialog,
// the event dispatch of a progress window). Their handlers are not
// re-entrant: a notification handled inside a message box that another
// handler opened could destroy the window that asked. What arrives while
// the gate is closed waits; the resume callback runs when the last hold
// goes. User-interface thread only.
class CNotifyGate {
public:
    [[nodiscard]] static bool IsOpen();
    static void Close();
    static void Open();
    // Called when the gate opens again after something was held back.
    static void SetResumeCallback(std::function<void()> resume);
    // Tells the gate that a delivery found it closed.
    static void MarkDeferred();

    // Keeps the gate closed for the life of the object.
    class CHold {
    public:
        CHold() { Close(); }
        ~CHold() { Open(); }
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;
    };
};
