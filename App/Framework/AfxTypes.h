#pragma once
// Small shared vocabulary of the application framework: dialog results,
// message-box styles, routing codes and the COLORREF colour value.
// Plain constants only; no Qt here so every header can include it cheaply.

#include <cstdint>

// A colour as archives and the options store it: 0x00BBGGRR.
using COLORREF = std::uint32_t;

constexpr COLORREF RGBColor(int r, int g, int b) {
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c) {
    return int(c & 0xFF);
}
constexpr int GetGValue(COLORREF c) {
    return int((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c) {
    return int((c >> 16) & 0xFF);
}

// Dialog and message-box results.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// Message-box styles: one button group ORed with one icon.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};

// Codes of one routing pass (CCmdTarget::OnCmdMsg).
enum : int {
    CN_COMMAND = 0,            // run the first handler found
    CN_UPDATE_COMMAND_UI = -1, // ask the update handlers for the command's state
    CN_COMMAND_QUERY = -2,     // only answer whether some target has a command handler
};

// Framework command ids that are not the program's own.
enum : int {
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    AFX_IDS_IDLEMESSAGE = 57345,
};
