// Main-loop tests: the game-state machine with an injected handler table, the
// event routing table, the statistics window, and one short run of the whole
// program in an offscreen window.
#include "entity.hpp"
#include "graphics.hpp"
#include "init.hpp"
#include "physics.hpp"
#include "ui.hpp"

#include "gl_fixture.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> calls;

template <int Row>
struct logging_row {
    static void init() { calls.push_back("init" + std::to_string(Row)); }
    static void end() { calls.push_back("end" + std::to_string(Row)); }
    static void update(float) { calls.push_back("update" + std::to_string(Row)); }
    static void render() { calls.push_back("render" + std::to_string(Row)); }
    static void keyboard(SDL_Event*) { calls.push_back("keyboard" + std::to_string(Row)); }
    static void mouse_move(SDL_Event*) { calls.push_back("mouse_move" + std::to_string(Row)); }
    static void mouse_button(SDL_Event*) { calls.push_back("mouse_button" + std::to_string(Row)); }
    static void mouse_wheel(SDL_Event*) { calls.push_back("mouse_wheel" + std::to_string(Row)); }
    static bool close() {
        calls.push_back("close" + std::to_string(Row));
        return close_quits;
    }
    static constexpr game_state_handlers row = {init,       end,          update,      render, keyboard,
                                                mouse_move, mouse_button, mouse_wheel, close};
    static inline bool close_quits = true;  // what the row's close answers
};

const game_state_handlers logging_table[GAME_STATE_COUNT] = {logging_row<0>::row, logging_row<1>::row};

class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        gstate_install(logging_table, GAME_STATE_LEVEL_EDIT);
        ui_init();  // routed pointer events reach the UI tree first
    }
    void TearDown() override {
        ui_terminate();
        gstate_install(state_vtable, GAME_STATE_LEVEL_EDIT);
    }
};

using strings = std::vector<std::string>;

SDL_Event key_event(Uint32 type, SDL_Scancode scancode) {
    SDL_Event e = {};
    e.type = type;
    e.key.keysym.scancode = scancode;
    return e;
}

SDL_Event button_event(Uint32 type, Uint8 button) {
    SDL_Event e = {};
    e.type = type;
    e.button.button = button;
    return e;
}

SDL_Event plain_event(Uint32 type) {
    SDL_Event e = {};
    e.type = type;
    return e;
}

SDL_Event window_close_event() {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    return e;
}

}  // namespace

// --- game-state machine ---

TEST_F(StateMachineTest, OnlyTheLastRequestOfAFrameTakesEffectAfterTheFrame) {
    gstate_set(GAME_STATE_LEVEL);
    gstate_set(GAME_STATE_LEVEL_EDIT);
    gstate_set(GAME_STATE_LEVEL);
    EXPECT_EQ(gstate_current(), GAME_STATE_LEVEL_EDIT);  // nothing changes before the end of the frame
    EXPECT_TRUE(calls.empty());
    gstate_apply_pending();
    EXPECT_EQ(calls, (strings{"end0", "init1"}));
    EXPECT_EQ(gstate_current(), GAME_STATE_LEVEL);
    gstate_apply_pending();  // the request was consumed
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(StateMachineTest, RequestForTheCurrentStateRestartsItOnce) {
    gstate_set(GAME_STATE_LEVEL_EDIT);
    gstate_apply_pending();
    EXPECT_EQ(calls, (strings{"end0", "init0"}));
    EXPECT_EQ(gstate_current(), GAME_STATE_LEVEL_EDIT);
}

TEST_F(StateMachineTest, QuitRunsTheCurrentStatesEndAndStopsTheLoop) {
    gstate_set(GAME_STATE_LEVEL);
    gstate_apply_pending();
    calls.clear();
    SDL_Event quit = plain_event(SDL_QUIT);
    EXPECT_FALSE(init_dispatch_event(&quit));
    EXPECT_EQ(calls, (strings{"end1"}));
}

// The close button asks the current state's close slot: a yes quits as SDL_QUIT
// does (the state's end), a no (a question to answer first) keeps running.
TEST_F(StateMachineTest, WindowCloseQuitsOnlyWhenTheStatesCloseSaysSo) {
    const struct {
        bool quits;
        strings expected;
    } cases[] = {{true, {"close0", "end0"}}, {false, {"close0"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quits);
        calls.clear();
        logging_row<0>::close_quits = c.quits;
        SDL_Event close = window_close_event();
        EXPECT_EQ(init_dispatch_event(&close), !c.quits);
        EXPECT_EQ(calls, c.expected);
    }
    logging_row<0>::close_quits = true;
}

// --- event routing ---

TEST(EventRouting, TableDecidesWhichEventsReachTheUiAndWhichTheState) {
    struct route_case {
        const char* name;
        SDL_Event event;
        init_ui_call ui;
        int32_t ui_code;
        init_state_slot slot;
    };
    const route_case cases[] = {
        {"quit", plain_event(SDL_QUIT), INIT_UI_NONE, 0, INIT_SLOT_QUIT},
        {"return press", key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN), INIT_UI_KEY, INIT_UI_KEY_RETURN,
         INIT_SLOT_KEYBOARD},
        {"backspace press", key_event(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), INIT_UI_KEY, INIT_UI_KEY_BACKSPACE,
         INIT_SLOT_KEYBOARD},
        {"left press", key_event(SDL_KEYDOWN, SDL_SCANCODE_LEFT), INIT_UI_KEY, INIT_UI_KEY_LEFT, INIT_SLOT_KEYBOARD},
        {"right press", key_event(SDL_KEYDOWN, SDL_SCANCODE_RIGHT), INIT_UI_KEY, INIT_UI_KEY_RIGHT, INIT_SLOT_KEYBOARD},
        {"up press", key_event(SDL_KEYDOWN, SDL_SCANCODE_UP), INIT_UI_KEY, INIT_UI_KEY_UP, INIT_SLOT_KEYBOARD},
        {"down press", key_event(SDL_KEYDOWN, SDL_SCANCODE_DOWN), INIT_UI_KEY, INIT_UI_KEY_DOWN, INIT_SLOT_KEYBOARD},
        {"other key press", key_event(SDL_KEYDOWN, SDL_SCANCODE_W), INIT_UI_NONE, 0, INIT_SLOT_KEYBOARD},
        {"return release", key_event(SDL_KEYUP, SDL_SCANCODE_RETURN), INIT_UI_NONE, 0, INIT_SLOT_KEYBOARD},
        {"text", plain_event(SDL_TEXTINPUT), INIT_UI_TEXT, 0, INIT_SLOT_NONE},
        {"motion", plain_event(SDL_MOUSEMOTION), INIT_UI_MOUSE_MOTION, 0, INIT_SLOT_MOUSE_MOVE},
        {"left button", button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), INIT_UI_MOUSE_BUTTON, INIT_UI_MOUSE_LEFT,
         INIT_SLOT_MOUSE_BUTTON},
        {"middle release", button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE), INIT_UI_MOUSE_BUTTON,
         INIT_UI_MOUSE_MIDDLE, INIT_SLOT_MOUSE_BUTTON},
        {"right button", button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), INIT_UI_MOUSE_BUTTON, INIT_UI_MOUSE_RIGHT,
         INIT_SLOT_MOUSE_BUTTON},
        {"extra button", button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1), INIT_UI_NONE, 0, INIT_SLOT_MOUSE_BUTTON},
        {"wheel", plain_event(SDL_MOUSEWHEEL), INIT_UI_NONE, 0, INIT_SLOT_MOUSE_WHEEL},
        {"window event", plain_event(SDL_WINDOWEVENT), INIT_UI_NONE, 0, INIT_SLOT_NONE},
        {"window close", window_close_event(), INIT_UI_NONE, 0, INIT_SLOT_CLOSE},
    };
    for (const route_case& c : cases) {
        init_event_route route = init_route_event(&c.event);
        EXPECT_EQ(route.ui, c.ui) << c.name;
        if (c.ui == INIT_UI_KEY || c.ui == INIT_UI_MOUSE_BUTTON) {
            EXPECT_EQ(route.ui_code, c.ui_code) << c.name;
        }
        EXPECT_EQ(route.slot, c.slot) << c.name;
    }
}

TEST_F(StateMachineTest, DispatchCallsTheCurrentStatesSlot) {
    gstate_set(GAME_STATE_LEVEL);
    gstate_apply_pending();
    calls.clear();
    SDL_Event events[] = {key_event(SDL_KEYUP, SDL_SCANCODE_A), plain_event(SDL_TEXTINPUT),
                          plain_event(SDL_MOUSEMOTION), button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2),
                          plain_event(SDL_MOUSEWHEEL)};
    for (SDL_Event& e : events) EXPECT_TRUE(init_dispatch_event(&e));
    EXPECT_EQ(calls, (strings{"keyboard1", "mouse_move1", "mouse_button1", "mouse_wheel1"}));
}

// --- statistics ---

TEST(FrameStatistics, OneLineWhenTheSummedTimeFirstExceedsASecondThenAFreshWindow) {
    frame_stats stats = {};
    char line[256] = "";
    constexpr uint64_t frequency = 1000;  // ticks per second
    // 0.25 s frames with 2 ticks of work each: exactly 1.0 s after four is not yet over.
    for (int frame = 0; frame < 4; frame++) {
        EXPECT_FALSE(frame_stats_add(&stats, 0.25f, 2, frequency, 10, 4, line, sizeof(line))) << frame;
    }
    ASSERT_TRUE(frame_stats_add(&stats, 0.25f, 2, frequency, 10, 4, line, sizeof(line)));
    EXPECT_STREQ(line,
                 "FPS: 5 | Avg rend time: 2.000000 ms (500.00 estimated FPS) | sprites rendered: 10 | draw count: 4 | "
                 "sprites per draw call: 2.50 \n");
    EXPECT_EQ(stats.fps, 0);
    EXPECT_EQ(stats.fps_time, 0.0f);
    EXPECT_EQ(stats.rendering_time, 0u);
    // The 0.25 s beyond the second were dropped: a fresh window needs more than a second again.
    EXPECT_FALSE(frame_stats_add(&stats, 0.9f, 1, frequency, 0, 0, line, sizeof(line)));
    EXPECT_TRUE(frame_stats_add(&stats, 0.2f, 1, frequency, 0, 0, line, sizeof(line)));
}

TEST(FrameStatistics, NoDrawCallsPrintsTheFloatingPointQuotient) {
    frame_stats stats = {};
    char line[256] = "";
    ASSERT_TRUE(frame_stats_add(&stats, 1.5f, 1, 1000, 3, 0, line, sizeof(line)));
    EXPECT_NE(std::string(line).find("sprites per draw call: inf \n"), std::string::npos) << line;
}

// --- the whole program ---

namespace {

int frames_run;

void counting_update(float dt) {
    EXPECT_GE(dt, 0.0f);
    frames_run++;
    calls.push_back("update" + std::to_string(gstate_current()));
    if (frames_run == 2) gstate_set(GAME_STATE_LEVEL);
    if (frames_run == 4) {
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

}  // namespace

TEST(Program, RunsFramesChangesStateAfterTheFrameAndQuitsWithStatusZero) {
    game_state_handlers table[GAME_STATE_COUNT] = {logging_row<0>::row, logging_row<1>::row};
    table[0].update = counting_update;
    table[1].update = counting_update;
    calls.clear();
    frames_run = 0;
    gstate_install(table, GAME_STATE_LEVEL_EDIT);
    gl_pin_driver_libraries();
    testing::internal::CaptureStdout();
    int status = init_main(0, nullptr);
    std::string output = testing::internal::GetCapturedStdout();
    gstate_install(state_vtable, GAME_STATE_LEVEL_EDIT);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(output.rfind("OpenGL Version: ", 0), 0u) << output;
    EXPECT_NE(output.find("framebuffer status GL_FRAMEBUFFER_COMPLETE\n"), std::string::npos) << output;
    // The frame that asked for the level still rendered the editor; the level's
    // first update came in the next frame; quitting ran the level's end.
    EXPECT_EQ(calls, (strings{"init0", "update0", "render0", "update0", "render0", "end0", "init1", "update1",
                              "render1", "update1", "render1", "end1"}));
}

namespace {

int run_program_with(game_state_handlers (&table)[GAME_STATE_COUNT], std::string* output) {
    calls.clear();
    frames_run = 0;
    gstate_install(table, GAME_STATE_LEVEL_EDIT);
    gl_pin_driver_libraries();
    // Frame after frame, as the cases count them: an idle editor would wait for input.
    init_set_uncapped(true);
    testing::internal::CaptureStdout();
    int status = init_main(0, nullptr);
    init_set_uncapped(false);
    *output = testing::internal::GetCapturedStdout();
    gstate_install(state_vtable, GAME_STATE_LEVEL_EDIT);
    return status;
}

void push_event(SDL_Event event) {
    SDL_PushEvent(&event);
}

// First frame: a key press whose handler asks for the level, then the quit,
// then a key release that must never be seen.
void queue_request_then_quit(float) {
    calls.push_back("update" + std::to_string(gstate_current()));
    if (++frames_run != 1) return;
    push_event(key_event(SDL_KEYDOWN, SDL_SCANCODE_W));
    push_event(plain_event(SDL_QUIT));
    push_event(key_event(SDL_KEYUP, SDL_SCANCODE_W));
}

void requesting_keyboard(SDL_Event* event) {
    calls.push_back(event->type == SDL_KEYDOWN ? "keydown0" : "keyup0");
    gstate_set(GAME_STATE_LEVEL);
}

void end_with_subsystems_alive() {
    // Shutdown has not begun: the window and the UI tree are still there.
    calls.push_back(GLOBAL.window && GLOBAL.gl_context ? "end0 alive" : "end0 released");
}

struct viewport_sample {
    GLint viewport[4];
    int32_t target_width, target_height;
};
std::vector<viewport_sample> viewports;
std::string window_title;
Uint32 window_flags;

// Resizes the window in the first frame's render; later frames record the
// viewport and target that the loop set up before drawing.
void resizing_render() {
    viewport_sample sample = {};
    glGetIntegerv(GL_VIEWPORT, sample.viewport);
    gfx_debug_target_size(&sample.target_width, &sample.target_height);
    viewports.push_back(sample);
    if (viewports.size() == 1) {
        window_title = SDL_GetWindowTitle(GLOBAL.window);
        window_flags = SDL_GetWindowFlags(GLOBAL.window);
    }
    if (viewports.size() == 1) SDL_SetWindowSize(GLOBAL.window, 640, 480);
    if (viewports.size() == 2) push_event(plain_event(SDL_QUIT));
}

}  // namespace

TEST(Program, QuitDropsAPendingChangeAndTheEventsQueuedBehindIt) {
    game_state_handlers table[GAME_STATE_COUNT] = {logging_row<0>::row, logging_row<1>::row};
    table[0].update = queue_request_then_quit;
    table[0].keyboard = requesting_keyboard;
    table[0].end = end_with_subsystems_alive;
    std::string output;
    EXPECT_EQ(run_program_with(table, &output), 0);
    // The level never starts: the request made during routing dies with the quit.
    EXPECT_EQ(calls, (strings{"init0", "update0", "render0", "keydown0", "end0 alive"}));
}

TEST(Program, AResizeReachesTheViewportAndTargetInTheNextFrame) {
    game_state_handlers table[GAME_STATE_COUNT] = {logging_row<0>::row, logging_row<1>::row};
    table[0].render = resizing_render;
    viewports.clear();
    std::string output;
    EXPECT_EQ(run_program_with(table, &output), 0);
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_EQ(window_title.rfind("Tilecast", 0), 0u) << window_title;
    EXPECT_TRUE(window_flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(window_flags & SDL_WINDOW_OPENGL);
    const viewport_sample& before = viewports[0];
    const viewport_sample& after = viewports[1];
    EXPECT_EQ(before.viewport[2], 800);
    EXPECT_EQ(before.viewport[3], 600);
    EXPECT_EQ(before.target_width, 200);
    EXPECT_EQ(before.target_height, 150);
    EXPECT_EQ(after.viewport[0], 0);
    EXPECT_EQ(after.viewport[1], 0);
    EXPECT_EQ(after.viewport[2], 640);
    EXPECT_EQ(after.viewport[3], 480);
    EXPECT_EQ(after.target_width, 160);
    EXPECT_EQ(after.target_height, 120);
}

namespace {

// A body flying right, and an entity that puts its sprite where the body is
// in its update, as every entity kind does.
uint32_t flying_body;
vec2 body_before_step, sprite_position;
int frames_with_a_step, frames_with_a_lagging_sprite;

void flying_init() {
    calls.push_back("init0");
    flying_body = phx_new();
    *phx_data(flying_body) = phx_body{{0, 0}, {0, 0}, {0.5f, 0.5f}, {20, 0}, 1, 0, 0, 0, 0, 0, false};
    ent_new(1);
}
void flying_update(float) {
    calls.push_back("update0");
    body_before_step = phx_data(flying_body)->pos;
    SDL_Delay(3);  // every later frame's dt holds at least one 1/480 s step
    if (++frames_run == 5) push_event(plain_event(SDL_QUIT));
}
void sprite_follows_body(uint32_t, float) {
    calls.push_back("entity update");
    sprite_position = phx_data(flying_body)->pos;
}
void entity_render(uint32_t) {
    calls.push_back("entity render");
}
// The state draws last, over the scene and the entities.
void flying_render() {
    calls.push_back("render0");
    const vec2 body = phx_data(flying_body)->pos;
    frames_with_a_step += body.x != body_before_step.x;
    frames_with_a_lagging_sprite += sprite_position.x != body.x;
}
constexpr ent_descr following_rows[ENTITY_TYPE_COUNT] = {
    {nullptr, nullptr, nullptr}, {sprite_follows_body, entity_render, nullptr}, {}, {}, {}, {}};

}  // namespace

// A sprite a frame behind its body, or the state's drawing under the entities,
// is what a player would see of a frame run in the wrong order.
TEST(Program, EachFrameStepsPhysicsBeforeTheEntitiesAndDrawsTheStateOverThem) {
    game_state_handlers table[GAME_STATE_COUNT] = {logging_row<0>::row, logging_row<1>::row};
    table[0].init = flying_init;
    table[0].update = flying_update;
    table[0].render = flying_render;
    frames_with_a_step = frames_with_a_lagging_sprite = 0;
    ent_test_set_descr(following_rows);
    std::string output;
    EXPECT_EQ(run_program_with(table, &output), 0);
    ent_test_set_descr(nullptr);
    strings expected = {"init0"};
    for (int frame = 0; frame < 5; frame++)
        for (const char* call : {"update0", "entity update", "entity render", "render0"}) expected.push_back(call);
    expected.push_back("end0");
    EXPECT_EQ(calls, expected);
    EXPECT_GE(frames_with_a_step, 3);
    EXPECT_EQ(frames_with_a_lagging_sprite, 0) << "the sprite shows where the body was before the step";
}

namespace {

// Two overlapping bodies whose contact is always cancelled: one contact a step.
uint64_t steps_seen;
std::vector<uint64_t> steps_per_frame;
void counting_contact(phx_contact* contact) {
    steps_seen++;
    contact->enabled = false;
}
void late_init() {
    calls.push_back("init0");
    steps_seen = 0;
    steps_per_frame.clear();
    for (float x : {100.0f, 100.5f}) {
        uint32_t h = phx_new();
        *phx_data(h) =
            phx_body{{0, 0}, {x, 100}, {0.5f, 0.5f}, {0, 0}, 1, 0, 0, PHX_CATEGORY_BODY, PHX_CATEGORY_BODY, 0, false};
    }
    phx_set_pre_solve(counting_contact);
}
// The second frame takes half a second, as a frame of a huge map might.
void late_update(float) {
    steps_per_frame.push_back(steps_seen);
    steps_seen = 0;
    if (steps_per_frame.size() == 2) SDL_Delay(500);
    if (steps_per_frame.size() == 5) push_event(plain_event(SDL_QUIT));
}

}  // namespace

// The frame after a late one runs at most a tenth of a second of physics (48
// steps), not the 240 steps of the half second it was late.
TEST(Program, AFrameAfterALateOneStepsAtMostATenthOfASecond) {
    game_state_handlers table[GAME_STATE_COUNT] = {logging_row<0>::row, logging_row<1>::row};
    table[0].init = late_init;
    table[0].update = late_update;
    std::string output;
    EXPECT_EQ(run_program_with(table, &output), 0);
    phx_set_pre_solve(nullptr);
    ASSERT_EQ(steps_per_frame.size(), 5u);
    EXPECT_GE(steps_per_frame[3], 40u) << "the late frame's steps, up to the cap";
    for (uint64_t steps : steps_per_frame) EXPECT_LE(steps, 48u);
}

namespace {

int frame_started_pipe = -1;
// Every frame takes ten seconds, as a frame of an impossible map might.
void stalling_update(float) {
    if (write(frame_started_pipe, "f", 1) != 1) _exit(3);
    SDL_Delay(10000);
}

}  // namespace

// A signal ends the program within about a second even while a frame takes
// ten: SDL's quit event alone would wait for the frame to end.
TEST(Program, ASignalEndsTheProgramWithinASecondWhateverTheFrameTakes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        frame_started_pipe = fds[1];
        game_state_handlers table[GAME_STATE_COUNT] = {logging_row<0>::row, logging_row<1>::row};
        table[0].update = stalling_update;
        std::string output;
        _exit(run_program_with(table, &output) == 0 ? 0 : 2);
    }
    close(fds[1]);
    char byte = 0;
    ASSERT_EQ(read(fds[0], &byte, 1), 1) << "the child never reached its first frame";
    close(fds[0]);
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    pid_t done = 0;
    double waited = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && waited < 8.0) {
        usleep(20000);
        clock_gettime(CLOCK_MONOTONIC, &now);
        waited = (double)(now.tv_sec - start.tv_sec) + (double)(now.tv_nsec - start.tv_nsec) * 1e-9;
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    // Well under the frame's ten seconds on a busy machine, with room for its load.
    EXPECT_EQ(done, child) << "still running " << waited << " s after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
}

TEST(Program, StartUpFailuresPrintTheirLinesAndExitWithMinusOne) {
    struct failure_case {
        const char* video_driver;
        const char* output_pattern;  // each %s stands for SDL_GetError()
    };
    const failure_case cases[] = {
        // No such driver: SDL itself cannot start.
        {"no-such-driver", "SDL_Init() failed: %s\n"},
        // The dummy driver has no GL: its window cannot be made.
        {"dummy", "SDL_CreateWindow() failed: %s\n"},
    };
    const char* saved = getenv("SDL_VIDEODRIVER");
    std::string saved_driver = saved ? saved : "";
    for (const failure_case& c : cases) {
        setenv("SDL_VIDEODRIVER", c.video_driver, 1);
        testing::internal::CaptureStdout();
        int status = init_main(0, nullptr);
        std::string output = testing::internal::GetCapturedStdout();
        std::string error = SDL_GetError();
        SDL_Quit();  // a failed start leaves SDL to the process exit
        EXPECT_EQ(status, -1) << c.video_driver;
        std::string expected = c.output_pattern;
        for (size_t at; (at = expected.find("%s")) != std::string::npos;) expected.replace(at, 2, error);
        EXPECT_EQ(output, expected) << c.video_driver;
    }
    if (saved)
        setenv("SDL_VIDEODRIVER", saved_driver.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

namespace {

// The editor's own update, then a quit once a few frames have been drawn.
void (*editor_update)(float);
void editor_update_then_quit(float dt) {
    editor_update(dt);
    if (++frames_run == 3) push_event(plain_event(SDL_QUIT));
}

// A copy of the asset folders as symbolic links, so one asset can be taken
// away or spoilt without touching the repository's.
std::string link_assets(const std::string& root) {
    namespace fs = std::filesystem;
    for (const char* folder : {"shaders", "textures", "fonts", "sounds"}) {
        fs::create_directories(fs::path(root) / folder);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            const fs::path target = fs::path(root) / entry.path();
            if (entry.is_directory())
                fs::create_directories(target);
            else
                fs::create_symlink(fs::absolute(entry.path()), target);
        }
    }
    return root;
}

enum class spoil { remove, directory, garbage };
struct asset_case {
    const char* name;  // the case's name in the test list
    const char* path;
    spoil how;
    const char* garbage;  // the file's new content for spoil::garbage
    const char* line;     // the start of the line that reports it
};
const asset_case ASSET_CASES[] = {
    {"VertexShaderMissing", "shaders/default.vsh", spoil::remove, nullptr,
     "Error compiling the shader 'shaders/default.vsh': file not found"},
    {"PostShaderADirectory", "shaders/post_clean.fsh", spoil::directory, nullptr,
     "Error reading the shader 'shaders/post_clean.fsh': is a directory"},
    {"TerrainTextureMissing", "textures/terrain.png", spoil::remove, nullptr,
     "Could not load the texture textures/terrain.png"},
    {"FontDescriptorMissing", "fonts/bmfiles/roboto-slab.fnt", spoil::remove, nullptr,
     "Could not open the font descriptor fonts/bmfiles/roboto-slab.fnt"},
    {"FontDescriptorGarbage", "fonts/bmfiles/roboto-slab.fnt", spoil::garbage, "chars count=2000000000\n",
     "Could not read the font descriptor fonts/bmfiles/roboto-slab.fnt: "},
    {"FontPageMissing", "fonts/textures/roboto-slab_0.png", spoil::remove, nullptr,
     "Could not load the texture fonts/textures/roboto-slab_0.png"},
    {"CastSoundMissing", "sounds/sfx/fireball.wav", spoil::remove, nullptr,
     "cannot load file: sounds/sfx/fireball.wav ("},
    {"HitSoundGarbage", "sounds/sfx/fireball-hit.wav", spoil::garbage, "RIFF junk",
     "cannot load file: sounds/sfx/fireball-hit.wav ("},
    {"MusicMissing", "sounds/bgm/time-to-reflect-what-i-have-done.ogg", spoil::remove, nullptr,
     "cannot load music: sounds/bgm/time-to-reflect-what-i-have-done.ogg"},
};

// The case's name in a failure's report, not its bytes.
void PrintTo(const asset_case& c, std::ostream* os) {
    *os << c.path;
}

class ProgramWithABadAsset : public ::testing::TestWithParam<asset_case> {};

}  // namespace

// One bad asset never ends the program: with each asset missing or spoilt in
// turn, the editor starts, draws frames and quits with status 0, having said
// once what is wrong with that file. One test a case, so that the slow
// sanitizer runs of the whole program go side by side.
TEST_P(ProgramWithABadAsset, StartsDrawsAndQuitsHavingSaidSoOnce) {
    const asset_case& c = GetParam();
    namespace fs = std::filesystem;
    const fs::path repository = fs::current_path();
    game_state_handlers table[GAME_STATE_COUNT] = {state_vtable[0], state_vtable[1]};
    editor_update = state_vtable[0].update;
    table[0].update = editor_update_then_quit;
    const std::string root = testing::TempDir() + "tilecast-assets-" + std::to_string(getpid());
    fs::remove_all(root);
    link_assets(root);
    const fs::path spoilt = fs::path(root) / c.path;
    fs::remove(spoilt);
    if (c.how == spoil::directory) fs::create_directory(spoilt);
    if (c.how == spoil::garbage) {
        FILE* f = fopen(spoilt.c_str(), "w");
        fputs(c.garbage, f);
        fclose(f);
    }
    fs::current_path(root);
    std::string output;
    const int status = run_program_with(table, &output);
    fs::current_path(repository);
    fs::remove_all(root);

    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(frames_run, 3) << output;
    size_t at = output.find(c.line);
    EXPECT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(c.line, at + 1), std::string::npos) << "reported more than once:\n" << output;
}

INSTANTIATE_TEST_SUITE_P(EachAsset, ProgramWithABadAsset, ::testing::ValuesIn(ASSET_CASES),
                         [](const ::testing::TestParamInfo<asset_case>& instance) {
                             return std::string(instance.param.name);
                         });

namespace {

int first_frame_programs = -1;

// The editor's own update; the third one reads what the first frame drew
// with (the count rolls over as the second frame starts drawing), then quits.
void editor_update_noting_programs(float dt) {
    editor_update(dt);
    if (++frames_run != 3) return;
    first_frame_programs = gfx_debug_sprite_programs_last_frame();
    push_event(plain_event(SDL_QUIT));
}

}  // namespace

// The frame a user waits for at start-up draws every batch with one sprite
// program: a software rasteriser builds each program's code at its first
// draw, about ten milliseconds apiece, so a second kind of batch in the
// editor's first frame (a fourth texture, say) shows as a slower start.
TEST(Program, TheEditorsFirstFrameDrawsWithOneSpriteProgram) {
    game_state_handlers table[GAME_STATE_COUNT] = {state_vtable[0], state_vtable[1]};
    editor_update = state_vtable[0].update;
    table[0].update = editor_update_noting_programs;
    first_frame_programs = -1;
    std::string output;
    EXPECT_EQ(run_program_with(table, &output), 0) << output;
    EXPECT_EQ(first_frame_programs, 1) << output;
}

namespace {

constexpr Uint32 HIDDEN_MS = 500;  // how long the window stays hidden
struct hidden_run {
    int renders = 0;
    int renders_at_show = -1;
    double thread_cpu_at_hide = 0, thread_cpu_at_show = 0;
    Uint64 counter_at_hide = 0, counter_at_show = 0;
    std::vector<float> dts;
} hidden;

double thread_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

Uint32 press_a_key(Uint32, void*) {
    push_event(key_event(SDL_KEYDOWN, SDL_SCANCODE_W));
    return 0;
}

// Frame 2 hides the window; a key from a timer shows it again; two frames later, quit.
void hiding_render() {
    hidden.renders++;
    if (hidden.renders == 2) {
        SDL_HideWindow(GLOBAL.window);
        hidden.counter_at_hide = SDL_GetPerformanceCounter();
        hidden.thread_cpu_at_hide = thread_cpu_seconds();
        SDL_AddTimer(HIDDEN_MS, press_a_key, nullptr);
    }
    if (hidden.renders_at_show >= 0 && hidden.renders == hidden.renders_at_show + 2) push_event(plain_event(SDL_QUIT));
}

void showing_keyboard(SDL_Event*) {
    if (hidden.renders_at_show >= 0) return;
    hidden.renders_at_show = hidden.renders;
    hidden.counter_at_show = SDL_GetPerformanceCounter();
    hidden.thread_cpu_at_show = thread_cpu_seconds();
    SDL_ShowWindow(GLOBAL.window);
}

void recording_update(float dt) {
    hidden.dts.push_back(dt);
}

}  // namespace

// A hidden window draws nothing and sleeps in the event queue; once shown,
// the first frame's dt leaves the hidden time out.
TEST(Program, AHiddenWindowWaitsForEventsInsteadOfDrawing) {
    game_state_handlers table[GAME_STATE_COUNT] = {logging_row<0>::row, logging_row<1>::row};
    table[0].render = hiding_render;
    table[0].keyboard = showing_keyboard;
    table[0].update = recording_update;
    hidden = {};
    std::string output;
    EXPECT_EQ(run_program_with(table, &output), 0);
    ASSERT_EQ(hidden.renders_at_show, 2) << "frames were drawn while the window was hidden";
    EXPECT_EQ(hidden.renders, 4);
    const double hidden_s =
        (double)(hidden.counter_at_show - hidden.counter_at_hide) / (double)SDL_GetPerformanceFrequency();
    EXPECT_GE(hidden_s, HIDDEN_MS / 1000.0 * 0.9);
    // Waiting, the main thread uses next to no processor time (a spinning loop would use all of it).
    EXPECT_LT(hidden.thread_cpu_at_show - hidden.thread_cpu_at_hide, hidden_s * 0.2);
    ASSERT_EQ(hidden.dts.size(), 4u);
    EXPECT_LT(hidden.dts[2], HIDDEN_MS / 1000.0f / 2) << "the hidden time leaked into the next frame's dt";
}
