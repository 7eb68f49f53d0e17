// Editor game state: start-up, the dialogs (New, Load, Save) driven through
// the UI, pan and zoom, the pointer read-out, mode switching and Play.
#include "editor_fixture.hpp"

TEST_F(EditorTest, StartsWithAnEmptySixteenBySixteenMapInTilePainting) {
    ASSERT_NE(editor.map, nullptr);
    EXPECT_EQ(editor.map->width, 16);
    EXPECT_EQ(editor.map->height, 16);
    EXPECT_EQ(editor.mode, EDITOR_MODE_TILES);
    EXPECT_STREQ(editor_cursor_text(), "0, 0");
}
