#pragma once
// The message that names the attached files the data library found damaged
// in the archive file (DataLib::getUnreadableFileIds) when it refused a step
// that would have had every later save encode them anew: a password change,
// or protecting or unprotecting an item. And the question before a save as
// of an archive that was read only in part.

class DataLib;
class QString;
class QWidget;

#include <vector>

class CUnreadableFilesMsg {
public:
    // Shows the message when files are marked; false (nothing shown) otherwise.
    static bool ShowIfAny(DataLib& lib, QWidget* parent);
    // Before a save as of an archive read only in part: names the attached
    // files whose content was not read and asks whether what was read is
    // saved without them. Yes leaves them out (DataLib::leaveOutUnreadFiles).
    // True when the save may go on (at once when there are none).
    static bool LeaveOutUnread(DataLib& lib, QWidget* parent);

private:
    static constexpr int kMostNamesShown = 12;
    // One line per file, with the item it belongs to; past `most` (when not
    // negative) a count of the rest.
    static QString Names(DataLib& lib, const std::vector<int>& ids, int most);
};
