// The widget-free layout of the item field forms: rows, columns, the running
// shift of wrapped edits and scaled pictures, scroll ranges and the scroll rules.

#include "CFieldLayout.h"

#include <gtest/gtest.h>

namespace {

using namespace FieldLayout;

TEST(FieldLayout, ColumnsByPlacementAndWidth) {
    struct Case {
        int placement;
        int cx;
        bool vbar;
        int lw;
        int h;
        Columns expected;
    } cases[] = {
        // W = 800 - 16 = 784; col = min(100, max(140, 196)) = 100.
        {kLeft, 800, false, 100, 0, {784, 784, true, 5, 95, 110, 669}},
        // A wide label is cut at a quarter of the width.
        {kLeft, 800, true, 400, 0, {800, 800, true, 5, 195, 210, 585}},
        // The scroll position moves every column.
        {kLeft, 800, true, 100, 30, {800, 800, true, -25, 95, 80, 685}},
        // Narrow: W' stays 300, label column at least 140 when the label needs it.
        {kLeft, 200, false, 300, 0, {184, 300, true, 5, 135, 150, 145}},
        // Right: c = min(120, max(140, 800 - 5 - 600)) = 120.
        {kRight, 800, true, 120, 0, {800, 800, true, 675, 120, 5, 660}},
        {kRight, 300, true, 500, 0, {300, 300, true, 155, 140, 5, 140}},
        {kWithout, 800, true, 100, 0, {800, 800, false, 0, 0, 5, 790}},
        {kAbove, 800, true, 100, 7, {800, 800, true, -2, 790, 8, 780}},
    };
    for (const Case& c : cases) {
        const Columns got = MakeColumns(c.placement, c.cx, c.vbar, 16, c.lw, c.h);
        SCOPED_TRACE(testing::Message() << "placement " << c.placement << " cx " << c.cx);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.layoutWidth, c.expected.layoutWidth);
        EXPECT_EQ(got.hasLabel, c.expected.hasLabel);
        if (got.hasLabel) {
            EXPECT_EQ(got.labelX, c.expected.labelX);
            EXPECT_EQ(got.labelWidth, c.expected.labelWidth);
        }
        EXPECT_EQ(got.valueX, c.expected.valueX);
        EXPECT_EQ(got.valueWidth, c.expected.valueWidth);
    }
}

TEST(FieldLayout, OffsetsCentreTheSmallerFont) {
    struct Case {
        int placement, L, V, labelOffset, valueOffset;
    } cases[] = {
        {kLeft, 24, 16, 0, 4},  {kRight, 16, 24, 4, 0},   {kLeft, 16, 16, 0, 0},
        {kAbove, 24, 16, 0, 0}, {kWithout, 16, 30, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LabelOffset(c.placement, c.L, c.V), c.labelOffset) << c.placement;
        EXPECT_EQ(ValueOffset(c.placement, c.L, c.V), c.valueOffset) << c.placement;
    }
}

// Text "a", empty text, hidden password, check box, picture 40 x 30, a
// picture that did not decode, text "b".
std::vector<ShowField> MixedFields() {
    std::vector<ShowField> f(7);
    f[0] = {kText, false, false, 1};
    f[1] = {kText, true, false, 1};
    f[2] = {kPassword, true, true, 3};
    f[3] = {kCheck, false, false, 1};
    f[4] = {kImage, false, false, 1, true, 40, 30};
    f[5] = {kImage, false, false, 1, false};
    f[6] = {kText, false, false, 0};
    return f;
}

TEST(FieldLayout, ShowRowsPerPlacement) {
    struct Expect {
        int field;
        ValueKind kind;
        int labelY;
        int valueY;
        int rowHeight;
        int lines;
    };
    struct Case {
        int placement;
        int L, V;
        std::vector<Expect> rows;
        int contentHeight;
    } cases[] = {
        // L 24, V 16 beside the labels: values 4 lower; every row max(L, V) + 10
        // = 34 high, the picture max(30, 24, 16) + 10 = 40.
        {kLeft,
         24,
         16,
         {{0, ValueKind::Edit, 5, 9, 16, 1},
          {1, ValueKind::None, 39, 0, 0, 1},
          {2, ValueKind::Edit, 73, 77, 16, 1},
          {3, ValueKind::Check, 107, 107 + 12 - 6, 13, 1},
          {4, ValueKind::Picture, 141, 145, 30, 1},
          {5, ValueKind::None, 181, 185, 0, 1},
          {6, ValueKind::Edit, 215, 219, 16, 1}},
         249 + 25},
        // Without labels: the empty text and the failed picture are dropped.
        {kWithout,
         16,
         16,
         {{0, ValueKind::Edit, 5, 5, 16, 1},
          {2, ValueKind::Edit, 31, 31, 16, 1},
          {3, ValueKind::Check, 57, 57 + 8 - 6, 13, 1},
          {4, ValueKind::Picture, 83, 83, 30, 1},
          {6, ValueKind::Edit, 123, 123, 16, 1}},
         149 + 25},
        // Above: each value L + 2 below its label; a missing picture takes V + 10.
        {kAbove,
         20,
         16,
         {{0, ValueKind::Edit, 5, 27, 16, 1},
          {1, ValueKind::None, 57, 0, 0, 1},
          {2, ValueKind::Edit, 109, 131, 16, 1},
          {3, ValueKind::Check, 161, 183 + 8 - 6, 13, 1},
          {4, ValueKind::Picture, 213, 235, 30, 1},
          {5, ValueKind::None, 275, 297, 0, 1},
          {6, ValueKind::Edit, 323, 345, 16, 1}},
         375 + 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "placement " << c.placement);
        const Rows rows = BuildShowRows(MixedFields(), c.placement, c.L, c.V);
        ASSERT_EQ(rows.rows.size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const Row& r = rows.rows[i];
            const Expect& e = c.rows[i];
            SCOPED_TRACE(testing::Message() << "row " << i);
            EXPECT_EQ(r.field, e.field);
            EXPECT_EQ(r.kind, e.kind);
            EXPECT_EQ(r.hasLabel, c.placement != kWithout);
            EXPECT_EQ(r.labelY, e.labelY);
            if (e.kind != ValueKind::None) {
                EXPECT_EQ(r.valueY, e.valueY);
            }
            EXPECT_EQ(r.rowHeight, e.rowHeight);
            EXPECT_EQ(r.lines, e.lines);
        }
        EXPECT_EQ(rows.contentHeight, c.contentHeight);
    }
}

TEST(FieldLayout, NoFieldsMakesAnEmptyForm) {
    EXPECT_TRUE(BuildShowRows({}, kLeft, 16, 16).rows.empty());
    EXPECT_EQ(BuildShowRows({}, kLeft, 16, 16).contentHeight, 30);
    EXPECT_EQ(BuildEditRows({}, kAbove, 16, 16).contentHeight, 30);
}

TEST(FieldLayout, WrappedEditsAndScaledPicturesShiftTheRowsBelow) {
    // A three-line text, a picture 400 x 300, a one-line text.
    std::vector<ShowField> f(3);
    f[0] = {kText, false, false, 3};
    f[1] = {kImage, false, false, 1, true, 400, 300};
    f[2] = {kText, false, false, 1};
    const Rows rows = BuildShowRows(f, kAbove, 16, 16);
    ASSERT_EQ(rows.rows.size(), 3U);
    Geometry g;
    g.placement = kAbove;
    g.cx = 220; // W 220 - 16 < 300: W' 300, value column 280
    g.cy = 200;
    g.labelSize = 16;
    g.valueSize = 16;
    struct Case {
        int wrapped;
        bool resize;
        int editHeight;
        bool editScroll;
        int pictureW, pictureH;
        int lastRowShift; // against the built position
    } cases[] = {
        // Two wrapped lines of three: one more line of 16.
        {2, true, 32, false, 280, 210, 16 + (210 - 300)},
        // Five of three: three lines and the edit's own bar.
        {5, true, 48, true, 280, 210, 32 + (210 - 300)},
        // Without PicResize the picture keeps its height, narrowed to the column.
        {1, false, 16, false, 280, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wrapped " << c.wrapped << " resize " << c.resize);
        g.picResize = c.resize;
        int asked = 0;
        const Result r = LayoutShow(rows, g, [&](int row, int width) {
            EXPECT_EQ(row, 0);
            EXPECT_EQ(width, 280);
            ++asked;
            return c.wrapped;
        });
        EXPECT_EQ(asked, 1); // the one-line edit needs no count
        EXPECT_EQ(r.columns.layoutWidth, 300);
        EXPECT_EQ(r.rows[0].value.h, c.editHeight);
        EXPECT_EQ(r.rows[0].valueScroll, c.editScroll);
        EXPECT_EQ(r.rows[1].value.w, c.pictureW);
        EXPECT_EQ(r.rows[1].value.h, c.pictureH);
        EXPECT_EQ(r.rows[2].label.y, rows.rows[2].labelY + c.lastRowShift);
        EXPECT_EQ(r.rows[2].value.y, rows.rows[2].valueY + c.lastRowShift);
        EXPECT_EQ(r.vMax, rows.contentHeight + 16 + c.lastRowShift);
        EXPECT_EQ(r.vPage, 200);
        EXPECT_EQ(r.hMax, 299);
        EXPECT_EQ(r.hPage, 204);
    }
}

TEST(FieldLayout, PictureShrinksByHalfInHalfItsWidth) {
    std::vector<ShowField> f(2);
    f[0] = {kImage, false, false, 1, true, 400, 300};
    f[1] = {kText, false, false, 1};
    const Rows rows = BuildShowRows(f, kWithout, 16, 16);
    Geometry g;
    g.placement = kWithout;
    g.cx = 210;
    g.hasVScroll = true; // W' 300, value column 290
    const Result wide = LayoutShow(rows, g, {});
    EXPECT_EQ(wide.rows[0].value, (Rect{5, 5, 290, 217}));
    g.placement = kAbove; // value column 280
    const Rows above = BuildShowRows({{kImage, false, false, 1, true, 560, 300}, f[1]}, kAbove, 16, 16);
    const Result r = LayoutShow(above, g, {});
    EXPECT_EQ(r.rows[0].value, (Rect{15, 23, 280, 150}));
    EXPECT_EQ(r.rows[1].label.y, above.rows[1].labelY - 150);
}

// A picture row of the edit form is as high as its bar of buttons (they
// start a pixel below its top): the next field's label and box start below
// them; a bar lower than the row changes nothing.
TEST(FieldLayout, APictureRowMakesRoomForItsButtons) {
    for (const int placement : {kLeft, kAbove}) {
        const int plain = BuildEditRows({{kImage, 0, 0}, {kText, 1, 0}}, placement, 20, 16).rows[1].valueY;
        for (const int bar : {0, 10, 40}) {
            SCOPED_TRACE(testing::Message() << "placement " << placement << ", bar " << bar);
            const Rows rows = BuildEditRows({{kImage, 0, 0, 0, 0, bar}, {kText, 1, 0}}, placement, 20, 16);
            const int barBottom = rows.rows[0].valueY + 1 + bar;
            EXPECT_GE(rows.rows[1].valueY, plain);
            EXPECT_GT(rows.rows[1].valueY, barBottom);
            if (placement == kAbove) {
                EXPECT_GT(rows.rows[1].labelY, barBottom);
            }
            if (bar <= 10) {
                EXPECT_EQ(rows.rows[1].valueY, plain);
            }
        }
    }
}

TEST(FieldLayout, EditRows) {
    // Text of 3 lines, password of 3 lines, combo, picture name, radio of three
    // choices, radio without choices, an unknown type, check box.
    const std::vector<EditField> f = {{kText, 3, 0},  {kPassword, 3, 0}, {kCombo, 0, 2}, {kImage, 0, 0},
                                      {kRadio, 0, 3}, {kRadio, 0, 0},    {7, 1, 0},      {kCheck, 1, 0}};
    const Rows rows = BuildEditRows(f, kLeft, 16, 20);
    struct Expect {
        int field, choice;
        bool label;
        ValueKind kind;
        int labelY, valueY, rowHeight;
    } expected[] = {
        // A password is edited in clear in as many lines as a text.
        {0, -1, true, ValueKind::Edit, 7, 5, 60},      {1, -1, true, ValueKind::Edit, 73, 71, 60},
        {2, -1, true, ValueKind::Combo, 139, 137, 20}, {3, -1, true, ValueKind::ImageName, 169, 167, 24},
        {4, 0, true, ValueKind::Radio, 195, 193, 20},  {4, 1, false, ValueKind::Radio, 195, 213, 20},
        {4, 2, false, ValueKind::Radio, 195, 233, 20}, {7, -1, true, ValueKind::Check, 265, 263 + 10 - 6, 13},
    };
    ASSERT_EQ(rows.rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        const Row& r = rows.rows[i];
        const Expect& e = expected[i];
        SCOPED_TRACE(testing::Message() << "row " << i);
        EXPECT_EQ(r.field, e.field);
        EXPECT_EQ(r.choice, e.choice);
        EXPECT_EQ(r.hasLabel, e.label);
        EXPECT_EQ(r.kind, e.kind);
        EXPECT_EQ(r.labelY, e.labelY);
        EXPECT_EQ(r.valueY, e.valueY);
        EXPECT_EQ(r.rowHeight, e.rowHeight);
    }
    EXPECT_EQ(rows.contentHeight, 293 + 25);

    Geometry g;
    g.cx = 600;
    g.hasVScroll = true;
    g.labelWidth = 100;
    g.cy = 120;
    g.v = 10;
    g.labelSize = 16;
    g.valueSize = 20;
    const Result r = LayoutEdit(rows, g);
    EXPECT_EQ(r.rows[0].label, (Rect{5, -3, 95, 16}));
    EXPECT_EQ(r.rows[0].value, (Rect{110, -5, 485, 64}));
    EXPECT_EQ(r.rows[3].value, (Rect{110, 157, 485 - 77, 24}));
    EXPECT_EQ(r.rows[3].bar.x, 110 + 485 - 72);
    EXPECT_EQ(r.rows[3].bar.y, 158);
    EXPECT_EQ(r.rows[5].label, Rect{});
    EXPECT_EQ(r.rows[7].value, (Rect{110, 257, 13, 13}));
    EXPECT_EQ(r.vMax, 318);
    EXPECT_EQ(r.vPage, 120);
    EXPECT_EQ(r.hMax, 599);
    EXPECT_EQ(r.hPage, 600);
}

TEST(FieldLayout, ScrollRules) {
    using R = ScrollRequest;
    struct Case {
        R request;
        int max, page, pos, track;
        bool moves;
        int delta, newPos;
    } cases[] = {
        {R::LineUp, 300, 100, 50, 0, true, 20, 30},
        {R::LineUp, 300, 100, 7, 0, true, 7, 0},
        {R::LineDown, 300, 100, 50, 0, true, -20, 70},
        {R::LineDown, 300, 100, 195, 0, true, -6, 201}, // to the end, by what is left
        {R::LineDown, 300, 100, 201, 0, true, 0, 201},
        {R::LineDown, 50, 100, 0, 0, false, 0, 0}, // everything shown: no move
        {R::PageUp, 300, 100, 150, 0, true, 100, 50},
        {R::PageUp, 300, 100, 40, 0, true, 40, 0},
        {R::PageDown, 300, 100, 0, 0, true, -100, 100},
        {R::PageDown, 300, 100, 150, 0, true, -51, 201}, // clamped amount
        {R::PageDown, 50, 100, 0, 0, false, 0, 0},
        {R::ThumbTrack, 300, 100, 150, 60, true, 90, 60},
        {R::ThumbTrack, 300, 100, 150, 500, true, -51, 201},
        {R::Top, 300, 100, 150, 0, true, 150, 0},
        {R::Bottom, 300, 100, 0, 0, true, -201, 201},
        {R::Bottom, 300, 100, 201, 0, true, 0, 201},
        {R::ThumbPosition, 300, 100, 150, 10, false, 0, 150},
        {R::EndScroll, 300, 100, 150, 0, false, 0, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "request " << static_cast<int>(c.request) << " pos " << c.pos);
        const ScrollStep s = Scroll(c.request, {c.max, c.page, c.pos}, c.track);
        EXPECT_EQ(s.moves, c.moves);
        EXPECT_EQ(s.delta, c.delta);
        EXPECT_EQ(s.pos, c.newPos);
        // The content always moves by as much as the bar did.
        EXPECT_EQ(s.delta, c.pos - s.pos);
    }
}

} // namespace
