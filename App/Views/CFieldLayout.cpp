/*
 * Layout arithmetic for the field forms, done without widgets. BuildShowRows and BuildEditRows
 * turn fields into rows with content y positions and a total content height. MakeColumns splits
 * the width into label and value columns by placement. LayoutShow and LayoutEdit turn those rows,
 * the window geometry and the scroll offsets into rectangles and scroll ranges. ScrollLimit and
 * Scroll do the bar arithmetic, and deltas from Scroll are what the forms move their controls by.
 */
#include "CFieldLayout.h"

#include <algorithm>

namespace FieldLayout {

namespace {

// The y of the first row.
constexpr int kTop = 5;
// Windows narrower than this are laid out at 300 and scroll horizontally.
constexpr int kMinLayoutWidth = 300;
// Pixels moved by one line-scroll step.
constexpr int kLineStep = 20;
// Side of a check box, in pixels.
constexpr int kCheckSize = 13;
constexpr int kBarGap = 5; // between the picture name edit and its bar

int Max3(int a, int b, int c) {
    return std::max(a, std::max(b, c));
}

} // namespace

int LabelOffset(int placement, int labelSize, int valueSize) {
    if (placement != kLeft && placement != kRight) {
        return 0;
    }
    // In side-by-side placements the smaller text moves down by half the size difference. With L
    // 12 and V 20, the label offset is 10 - 6 = 4 and the value offset is max(6 - 10, 0) = 0.
    return std::max(valueSize / 2 - labelSize / 2, 0);
}

int ValueOffset(int placement, int labelSize, int valueSize) {
    if (placement != kLeft && placement != kRight) {
        return 0;
    }
    return std::max(labelSize / 2 - valueSize / 2, 0);
}

Rows BuildShowRows(const std::vector<ShowField>& fields, int placement, int L, int V) {
    Rows out;
    const int labelOffset = LabelOffset(placement, L, V);
    const int valueOffset = ValueOffset(placement, L, V);
    const bool labels = placement != kWithout;
    int y = kTop;
    for (size_t i = 0; i < fields.size(); ++i) {
        const ShowField& f = fields[i];
        Row row;
        row.field = static_cast<int>(i);
        row.hasLabel = labels;
        row.labelY = labelOffset + y;
        // Above placement gives the label its own band of L + 2 before the value.
        if (placement == kAbove) {
            y += L + 2;
        }
        // A dropped row also takes no vertical space, since y is not advanced for it.
        bool keep = true;
        if (f.type == kImage) {
            row.valueY = valueOffset + y;
            if (f.pictureOk) {
                row.kind = ValueKind::Picture;
                row.pictureWidth = f.pictureWidth;
                row.pictureHeight = f.pictureHeight;
                row.rowHeight = f.pictureHeight;
                // The row steps by the tallest of picture, label and value, plus a 10 px gap.
                y += Max3(f.pictureHeight, L, V) + 10;
            } else if (placement == kWithout) {
                keep = false;
            } else {
                // A missing picture still leaves room for one text line beside or under its label.
                y += (placement == kAbove ? V : std::max(L, V)) + 10;
            }
        } else if (f.type == kCheck) {
            // h is the taller text of the row: L when the value was offset, else V. A 13 px box is
            // centred on it, so with V 20 the box sits at y + 4.
            const int h = valueOffset != 0 ? L : V;
            row.kind = ValueKind::Check;
            row.rowHeight = kCheckSize;
            row.valueY = y + h / 2 - 6;
            y += std::max(L, V) + 10;
        } else if (f.valueEmpty && !f.passwordHidden) {
            if (placement == kWithout) {
                keep = false;
            } else {
                y += std::max(L, V) + 10;
            }
        } else {
            row.kind = ValueKind::Edit;
            // A line count of 0 would make a row of no height.
            row.lines = f.passwordHidden ? 1 : std::max(f.linesShow, 1);
            row.valueY = valueOffset + y;
            // Multi-line rows use the measured line height when one was given, else V.
            row.rowHeight = row.lines >= 2 && f.lineHeight > 0 ? f.lineHeight : V;
            y += std::max(L, row.rowHeight) + 10;
        }
        if (keep) {
            out.rows.push_back(row);
        }
    }
    // A 25 px margin below the last row.
    out.contentHeight = y + 25;
    return out;
}

Rows BuildEditRows(const std::vector<EditField>& fields, int placement, int L, int V) {
    Rows out;
    const int labelOffset = LabelOffset(placement, L, V);
    const int valueOffset = ValueOffset(placement, L, V);
    const bool labels = placement != kWithout;
    int y = kTop;
    for (size_t i = 0; i < fields.size(); ++i) {
        const EditField& f = fields[i];
        const bool known = f.type >= kText && f.type <= kRadio;
        // Unknown types and radio fields with no choices are skipped without advancing y.
        if (!known || (f.type == kRadio && f.choices <= 0)) {
            continue; // no row and no label
        }
        Row row;
        row.field = static_cast<int>(i);
        row.hasLabel = labels;
        row.labelY = labelOffset + y;
        if (placement == kAbove) {
            y += L + 2;
        }
        switch (f.type) {
        case kText:
        case kPassword:
            row.kind = ValueKind::Edit;
            // A password is edited in clear, in as many lines as a text.
            row.lines = std::max(f.linesShow, 1);
            if (row.lines >= 2 && f.lineHeight > 0) {
                // The box shows its lines whole: the font's lines and the
                // box's own frame and margins.
                row.rowHeight = f.linesHeight > 0 ? f.linesHeight : row.lines * f.lineHeight;
                row.boxExtra = f.chrome > 0 ? f.chrome : row.boxExtra;
            } else {
                row.rowHeight = row.lines * V;
            }
            row.valueY = valueOffset + y;
            // With L 16, rowHeight 20 and boxExtra 6, y steps by max(16, 22) + 6 = 28.
            y += std::max(L, row.rowHeight + row.boxExtra - 4) + 6;
            break;
        case kCheck: {
            const int h = valueOffset != 0 ? L : V;
            row.kind = ValueKind::Check;
            row.rowHeight = kCheckSize;
            row.valueY = y + h / 2 - 6;
            y += std::max(L, V) + 10;
            break;
        }
        case kCombo:
            row.kind = ValueKind::Combo;
            row.rowHeight = V;
            row.valueY = valueOffset + y;
            y += std::max(L, V) + 10;
            break;
        case kImage:
            row.kind = ValueKind::ImageName;
            row.rowHeight = V + 4;
            row.valueY = valueOffset + y;
            // The row must also hold the bar: max(max(L, V) + 6, valueOffset + 1 + barHeight + 2).
            y += std::max(std::max(L, V) + 6, valueOffset + 1 + f.barHeight + 2);
            break;
        case kRadio:
            // Each choice gets its own row of V pixels, and only the first carries the label;
            // continue skips adding the template row.
            for (int c = 0; c < f.choices; ++c) {
                Row r = row;
                r.hasLabel = labels && c == 0;
                r.choice = c;
                r.kind = ValueKind::Radio;
                r.rowHeight = V;
                r.valueY = valueOffset + y;
                out.rows.push_back(r);
                y += V;
            }
            y += 10;
            continue;
        default:
            break;
        }
        out.rows.push_back(row);
    }
    out.contentHeight = y + 25;
    return out;
}

Columns MakeColumns(int placement, int cx, bool hasVScroll, int scrollBarWidth, int lw, int h) {
    Columns c;
    // With no vertical bar, a bar's width is still held back; with one, cx is taken as given,
    // since Relayout has already subtracted the bar.
    c.width = hasVScroll ? cx : cx - scrollBarWidth;
    const int w = std::max(c.width, kMinLayoutWidth);
    c.layoutWidth = w;
    switch (placement) {
    case kRight: {
        // With w 400, w - 5 - 3 * 100 = 95, raised to 140 and then capped at lw. Every x subtracts
        // h, the horizontal offset.
        const int col = std::min(lw, std::max(140, w - 5 - 3 * (w / 4)));
        c.labelX = w - 5 - col - h;
        c.labelWidth = col;
        c.valueX = 5 - h;
        c.valueWidth = w - 20 - col;
        break;
    }
    case kWithout:
        c.hasLabel = false;
        c.valueX = 5 - h;
        c.valueWidth = w - 10;
        break;
    case kAbove:
        c.labelX = 5 - h;
        c.labelWidth = w - 10;
        c.valueX = 15 - h;
        c.valueWidth = w - 20;
        break;
    default: {
        // With w 800 and lw 200, col is min(200, max(140, 200)) = 200: the label at 5 is 195 wide
        // and the value at 210 is 585 wide.
        const int col = std::min(lw, std::max(140, w / 4));
        c.labelX = 5 - h;
        c.labelWidth = col - 5;
        c.valueX = col + 10 - h;
        c.valueWidth = w - col - 15;
        break;
    }
    }
    return c;
}

Result LayoutShow(const Rows& rows, const Geometry& g, const LineCounter& lineCount,
                  const LinesHeight& linesHeight) {
    Result r;
    r.columns = MakeColumns(g.placement, g.cx, g.hasVScroll, g.scrollBarWidth, g.labelWidth, g.h);
    const Columns& c = r.columns;
    const int L = g.labelSize;
    const int V = g.valueSize;
    int E = 0;
    // E sums the height earlier rows gained or lost and shifts every later row by it; H is the
    // last edit box's height.
    int H = 0;
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        const Row& row = rows.rows[i];
        Placed p;
        if (row.hasLabel && c.hasLabel) {
            p.label = {c.labelX, row.labelY - g.v + E, c.labelWidth, L};
        }
        const int y = row.valueY - g.v + E;
        switch (row.kind) {
        case ValueKind::Check:
            p.value = {c.valueX, y, kCheckSize, kCheckSize};
            break;
        case ValueKind::Edit: {
            // n is the number of lines the text needs at this width; a single-line row, or no
            // counter, gives 1.
            int n = row.lines == 1 || !lineCount ? 1 : lineCount(static_cast<int>(i), c.valueWidth);
            n = std::max(n, 1);
            int height = 0;
            if (n <= row.lines) {
                height = n * row.rowHeight;
                E += row.rowHeight * (n - 1);
            } else {
                // Longer texts are capped at the row's line count, measured by the callback when
                // it gives more than 0, and the box gets a scroll bar.
                height = row.lines * row.rowHeight;
                if (linesHeight) {
                    const int shown = linesHeight(static_cast<int>(i), c.valueWidth, row.lines);
                    height = shown > 0 ? shown : height;
                }
                E += height - row.rowHeight;
                p.valueScroll = true;
            }
            H = height;
            p.value = {c.valueX, y, c.valueWidth, height};
            break;
        }
        case ValueKind::Picture:
            if (g.picResize) {
                if (c.valueWidth < row.pictureWidth) {
                    // The picture shrinks to the column width and keeps its aspect ratio. A 600 x
                    // 300 picture in a 400 px column gets scale 1.5 and height 200, and when L and
                    // V are at most 200, E changes by 200 - 300 = -100.
                    const double scale = static_cast<double>(row.pictureWidth) / c.valueWidth;
                    const int height = std::max(static_cast<int>(row.pictureHeight / scale), 0);
                    p.value = {c.valueX, y, c.valueWidth, height};
                    // The row was built for the picture's full height (at
                    // least a text line): it shrinks by the difference.
                    E += Max3(height, L, V) - Max3(row.pictureHeight, L, V);
                } else {
                    p.value = {c.valueX, y, row.pictureWidth, row.pictureHeight};
                }
            } else {
                // Without resizing, the width is clipped to the column and the full height is
                // kept.
                p.value = {c.valueX, y, std::min(row.pictureWidth, c.valueWidth), row.pictureHeight};
            }
            break;
        default:
            break;
        }
        r.rows.push_back(p);
    }
    r.extraShift = E;
    r.lastEdit = H;
    r.vMax = rows.contentHeight + H + E;
    r.vPage = g.cy;
    // The page is c.width, so the horizontal bar shows only while c.width ≤ layoutWidth - 1, that
    // is, while the width is below 300.
    r.hMax = c.layoutWidth - 1;
    r.hPage = c.width;
    return r;
}

Result LayoutEdit(const Rows& rows, const Geometry& g) {
    Result r;
    r.columns = MakeColumns(g.placement, g.cx, g.hasVScroll, g.scrollBarWidth, g.labelWidth, g.h);
    const Columns& c = r.columns;
    for (const Row& row : rows.rows) {
        Placed p;
        if (row.hasLabel && c.hasLabel) {
            // Edit-form rows never grow, so no running shift is applied.
            p.label = {c.labelX, row.labelY - g.v, c.labelWidth, g.labelSize};
        }
        const int y = row.valueY - g.v;
        switch (row.kind) {
        case ValueKind::Edit:
            p.value = {c.valueX, y, c.valueWidth, row.rowHeight + row.boxExtra};
            break;
        case ValueKind::Check:
            p.value = {c.valueX, y, kCheckSize, kCheckSize};
            break;
        case ValueKind::Combo:
            // The closed box: one line of the value font and its frame.
            p.value = {c.valueX, y, c.valueWidth, row.rowHeight + 6};
            break;
        case ValueKind::Radio:
            p.value = {c.valueX, y, c.valueWidth, row.rowHeight};
            break;
        case ValueKind::ImageName:
            // The bar ends where the value column ends, whatever its font
            // makes of its width, so no button goes under the scroll bar.
            p.value = {c.valueX, y, std::max(c.valueWidth - g.barWidth - kBarGap, 0), row.rowHeight};
            p.bar = {c.valueX + c.valueWidth - g.barWidth, y + 1, 0, 0};
            break;
        default:
            break;
        }
        r.rows.push_back(p);
    }
    r.vMax = rows.contentHeight;
    r.vPage = g.cy;
    r.hMax = c.layoutWidth - 1;
    r.hPage = c.width;
    return r;
}

int ScrollLimit(const ScrollState& s) {
    // The largest offset that keeps the page within max. With max 500 and page 400 it is 101; a
    // page of max + 1 or more gives 0, and the page counts as at least 1.
    return std::max(0, s.max - std::max(s.page, 1) + 1);
}

ScrollStep Scroll(ScrollRequest request, const ScrollState& s, int trackPos) {
    const int limit = ScrollLimit(s);
    auto clamp = [limit](int pos) { return std::clamp(pos, 0, limit); };
    ScrollStep step;
    // By default the step does not move and pos stays as it is.
    step.pos = s.pos;
    switch (request) {
    case ScrollRequest::LineUp:
        step.moves = true;
        step.pos = clamp(s.pos - kLineStep);
        // The delta is capped at pos, so at pos 12 the step goes to pos 0 with a delta of 12.
        step.delta = std::min(s.pos, kLineStep);
        break;
    case ScrollRequest::LineDown: {
        // rest is what is left before the page's end passes max. With max 500, page 400 and pos
        // 95, 95 + 400 + 20 > 500 and rest is 6, so the delta is -6 and pos is clamped to 101. A
        // negative rest means no move.
        const int rest = s.max - s.page - s.pos + 1;
        if (s.pos + s.page + kLineStep > s.max) {
            if (rest < 0) {
                return step;
            }
            step.delta = -rest;
        } else {
            step.delta = -kLineStep;
        }
        step.moves = true;
        step.pos = clamp(s.pos + kLineStep);
        break;
    }
    case ScrollRequest::PageUp:
        step.moves = true;
        step.pos = clamp(s.pos - s.page);
        // As with LineUp, the move is capped at the current position.
        step.delta = std::min(s.pos, s.page);
        break;
    case ScrollRequest::PageDown:
        // Nothing moves when the page already reaches past the end.
        if (s.max - s.page - s.pos < 0) {
            return step;
        }
        // Moved by what the bar really allows, so content and bar agree.
        step.moves = true;
        step.pos = clamp(s.pos + s.page);
        step.delta = s.pos - step.pos;
        break;
    case ScrollRequest::ThumbTrack:
        step.moves = true;
        step.pos = clamp(trackPos);
        step.delta = s.pos - step.pos;
        break;
    case ScrollRequest::Top:
        step.moves = true;
        step.pos = 0;
        step.delta = s.pos;
        break;
    case ScrollRequest::Bottom:
        step.moves = true;
        // Jumps straight to the limit; the delta is the whole distance from the current position.
        step.pos = limit;
        step.delta = s.pos - limit;
        break;
    case ScrollRequest::ThumbPosition:
    // These requests leave moves false and change nothing.
    case ScrollRequest::EndScroll:
        break;
    }
    return step;
}

} // namespace FieldLayout
