#pragma once
// Pixel layout of the item field forms, without widgets: the rows are built
// from the fields (label and value y in content coordinates, row heights),
// then laid out for a client size and scroll position (rectangles, the running
// extra shift of wrapped edits and pictures, the scroll ranges). Both forms of
// the item view use it; the widgets only apply the rectangles.

#include <functional>
#include <vector>

namespace FieldLayout {

enum Placement : int { kLeft = 1, kRight = 2, kWithout = 3, kAbove = 4 };

// Field types as forms store them.
enum FieldType : int { kText = 1, kPassword = 2, kCheck = 3, kCombo = 4, kImage = 5, kRadio = 6 };

enum class ValueKind { None, Edit, Check, Picture, Combo, Radio, ImageName };

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const Rect&) const = default;
};

// One field as the read-only form sees it.
struct ShowField {
    int type = kText;
    bool valueEmpty = false;
    bool passwordHidden = false; // a password shown as "*****"
    int linesShow = 1;
    bool pictureOk = false; // the picture was decoded
    int pictureWidth = 0;
    int pictureHeight = 0;
    // A multi-line value's pixels per line as its box draws them, its
    // tallest line included (0: the value size).
    int lineHeight = 0;
};

// One field as the edit form sees it.
struct EditField {
    int type = kText;
    int linesShow = 1;
    int choices = 0; // radio buttons: one row per choice
    // A multi-line edit's box: pixels per line in its font, and its frame
    // and margins above and below together (0: the value size, and 4).
    int lineHeight = 0;
    int chrome = 0;
    // A picture field's bar of buttons: their height (0: no bar). The row
    // is as high as the buttons, which start a pixel below its top.
    int barHeight = 0;
    // A text longer than the box's lines: the height of the lines it shows
    // first (0: lines x lineHeight), so no part of the next one shows.
    int linesHeight = 0;
};

struct Row {
    int field = 0;   // index of the field the row shows
    int choice = -1; // radio rows: index of the choice
    bool hasLabel = false;
    ValueKind kind = ValueKind::None;
    int rowHeight = 0;
    int labelY = 0;
    int valueY = 0;
    int lines = 1;
    int boxExtra = 4; // edit form: a value edit is rowHeight + boxExtra high
    int pictureWidth = 0;
    int pictureHeight = 0;
};

struct Rows {
    std::vector<Row> rows;
    int contentHeight = 0;
};

// Label and value offsets that centre the smaller font on the larger (left
// and right placements only).
int LabelOffset(int placement, int labelSize, int valueSize);
int ValueOffset(int placement, int labelSize, int valueSize);

Rows BuildShowRows(const std::vector<ShowField>& fields, int placement, int labelSize, int valueSize);
Rows BuildEditRows(const std::vector<EditField>& fields, int placement, int labelSize, int valueSize);

struct Columns {
    int width = 0;       // W: the client width the columns are made for
    int layoutWidth = 0; // W' = max(W, 300)
    bool hasLabel = true;
    int labelX = 0;
    int labelWidth = 0;
    int valueX = 0;
    int valueWidth = 0;
};
// cx: client width; hasVScroll: the form shows its vertical bar now;
// labelWidth: widest field name + 15; h: horizontal scroll position.
Columns MakeColumns(int placement, int cx, bool hasVScroll, int scrollBarWidth, int labelWidth, int h);

struct Placed {
    Rect label; // empty without a label
    Rect value;
    Rect bar;                 // the picture bar of the edit form (x, y only)
    bool valueScroll = false; // the value edit shows its own vertical bar
};

struct Result {
    Columns columns;
    std::vector<Placed> rows;
    int extraShift = 0; // E
    int lastEdit = 0;   // H
    int vMax = 0;
    int vPage = 0;
    int hMax = 0;
    int hPage = 0;
};

struct Geometry {
    int placement = kLeft;
    int cx = 0;
    int cy = 0;
    bool hasVScroll = false;
    int scrollBarWidth = 16;
    int labelWidth = 15;
    int h = 0;
    int v = 0;
    int labelSize = 16;
    int valueSize = 16;
    bool picResize = true;
    int barWidth = 72; // the edit form's picture bar, right-aligned in the value column
};

// Wrapped line count of a row's value edit at a width.
using LineCounter = std::function<int(int row, int width)>;
// Pixel height of the first `lines` wrapped lines of a row's value edit at
// a width, as the edit stacks them (0: lines x the row's line height).
using LinesHeight = std::function<int(int row, int width, int lines)>;

// A value longer than its row's lines gets a box as high as the lines it
// shows first, so no part of the next line shows under them.
Result LayoutShow(const Rows& rows, const Geometry& g, const LineCounter& lineCount,
                  const LinesHeight& linesHeight = {});
// The picture bar is barWidth wide; the name edit leaves room for it.
Result LayoutEdit(const Rows& rows, const Geometry& g);

// The scroll-bar rules of both forms.
enum class ScrollRequest {
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    ThumbTrack,
    Top,
    Bottom,
    ThumbPosition,
    EndScroll
};
struct ScrollState {
    int max = 0;
    int page = 0;
    int pos = 0;
};
struct ScrollStep {
    bool moves = false; // false: no move and the position stays
    int delta = 0;      // positive: the content moves down or right
    int pos = 0;        // the position afterwards (clamped as the bar does)
};
// The largest position the bar accepts.
int ScrollLimit(const ScrollState& s);
ScrollStep Scroll(ScrollRequest request, const ScrollState& s, int trackPos);

} // namespace FieldLayout
