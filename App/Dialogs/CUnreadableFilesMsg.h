#pragma once
// The message that names the attached files the data library found damaged
// in the archive file (DataLib::getUnreadableFileIds) when it refused a step
// that would have had every later save encode them anew: a password change,
// or protecting or unprotecting an item.

class DataLib;
class QWidget;

class CUnreadableFilesMsg {
public:
    // Shows the message when files are marked; false (nothing shown) otherwise.
    static bool ShowIfAny(DataLib& lib, QWidget* parent);
};
