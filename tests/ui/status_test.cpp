// The status display and the dialog host on the headless status service:
// what is shown, what is asked and answered, cancelling, the owner
// channel, and a work thread that finishes, asks, or is cancelled.
#include "orxutil/status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace {

namespace p = glint::platform;
namespace h = glint::platform::headless;

// Each test starts on the headless driver with no queued answers and no recorded events, so
// answers or events left by one test can't leak into the next; TearDown closes any display a test
// left open.
struct Headless : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(p::select_status_driver("headless"));
    h::clear_answers();
    h::clear_status_events();
  }
  void TearDown() override { StatusClose(0); }
  static std::vector<std::string> events() { return h::status_events(); }
};

// A global count of cancel-callback calls, shared by the tests below. Each test that uses it sets
// it back to 0 before opening a display.
int cancels = 0;
void count_cancel() { ++cancels; }

using Status = Headless;

TEST_F(Status, ClassNameFromTheModulesLowBits) {
  // The class name comes from the module handle passed in, so these two handles give two different
  // names. The last call passes null.
  StatusInit(reinterpret_cast<void*>(uintptr_t(0x70000)), nullptr, 0);
  EXPECT_STREQ(StatusClassName(), "ORXSTATUSAAAA");
  StatusInit(reinterpret_cast<void*>(uintptr_t(0x51234)), nullptr, 0);
  EXPECT_STREQ(StatusClassName(), "ORXSTATUSBCDE");
  StatusInit(nullptr, nullptr, 0);
}

TEST_F(Status, LinesQuestionsAndTheCutOnACharacterBoundary) {
  EXPECT_EQ(StatusSet("before open"), 0);  // no display: nothing shown
  ASSERT_EQ(StatusOpen("Convert", "clip.avi", nullptr), 1);
  EXPECT_EQ(StatusSet("frame 1 of 3"), 0);
  h::queue_answer(p::kIdNo);
  // The queued No makes StatusAsk return 0. It is recorded as the ask event e[3], then the
  // question is shown again with " No." added, as e[4].
  EXPECT_EQ(StatusAsk("File x exists, overwrite?", 1), 0);
  // 93 ASCII bytes then a 3-byte character: the line holds 95 bytes, so
  // the character goes whole; with " Yes." the question is cut first.
  const std::string long_text = std::string(93, 'a') + "\xE2\x82\xAC" + "tail";
  StatusSet(long_text.c_str());
  h::queue_answer(p::kIdYes);
  // With no default flag, the queued Yes still makes this return 1.
  EXPECT_EQ(StatusAsk(long_text.c_str(), 0), 1);
  const auto e = events();
  ASSERT_GE(e.size(), 7u);
  EXPECT_EQ(e[0], "open Convert | clip.avi");
  EXPECT_EQ(e[1], "line Loading...");
  EXPECT_EQ(e[2], "line frame 1 of 3");
  EXPECT_EQ(e[3], "ask File x exists, overwrite? -> no");
  EXPECT_EQ(e[4], "line File x exists, overwrite? No.");
  EXPECT_EQ(e[5], "line " + std::string(93, 'a'));
  // e[6] is the ask event and goes unchecked. The question is cut to 90 bytes so that 90 plus the
  // 5 bytes of " Yes." fill the 95-byte line, while the plain line at e[5] kept all 93 bytes:
  // adding the 3-byte character would have made 96.
  EXPECT_EQ(e[7], "line " + std::string(90, 'a') + " Yes.");
}

// Answering No returns 0 and leaves the callback alone. Yes returns 1 and calls it once. After
// that, cancelling answers 1 without showing another box.
TEST_F(Status, CancelAsksOnceAndCallsBackOnce) {
  cancels = 0;
  ASSERT_EQ(StatusOpen("Work", "", count_cancel), 1);
  h::queue_answer(p::kIdNo);
  EXPECT_EQ(StatusDoCancel(), 0);
  EXPECT_EQ(cancels, 0);
  h::queue_answer(p::kIdYes);
  EXPECT_EQ(StatusDoCancel(), 1);
  EXPECT_EQ(cancels, 1);
  const unsigned asked = h::boxes_shown();
  EXPECT_EQ(StatusDoCancel(), 1);  // no second question
  EXPECT_EQ(h::boxes_shown(), asked);
  EXPECT_EQ(cancels, 1);
}

TEST_F(Status, TheCloseBoxAsksAndEndsTheDisplayOnYes) {
  cancels = 0;
  ASSERT_EQ(StatusOpen("Work", "", count_cancel), 1);
  // This stands for the user pressing the close box. The next StatusSet puts the queued question,
  // and No keeps the display, so StatusSet returns 0.
  h::request_status_close();
  h::queue_answer(p::kIdNo);
  EXPECT_EQ(StatusSet("still here"), 0);
  h::request_status_close();
  h::queue_answer(p::kIdYes);
  EXPECT_EQ(StatusSet("going"), 1);  // seen once...
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(StatusSet("gone"), 0);  // ...then there is no display
  // With the display gone, a later cancel still reports 1, and no answer is queued for it.
  EXPECT_EQ(StatusDoCancel(), 1);
}

TEST_F(Status, CloseWaitsWithDoneAndTellsTheOwner) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Only the write end of the pipe is handed over. Resetting the channel to -1 and closing fds[1]
  // afterwards lets the read loop reach end of file.
  StatusSetOwnerChannel(fds[1]);
  ASSERT_EQ(StatusOpen("Title", "Second", nullptr), 1);
  StatusSet("All done");
  StatusClose(1);
  StatusSetOwnerChannel(-1);
  close(fds[1]);
  std::string record;
  char chunk[256];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) record.append(chunk, size_t(n));
  close(fds[0]);
  const std::string text = "Title - Second\r\n  All done";
  // The record is an 8-byte header, then the text, then one byte more. The 26-byte text here makes
  // the byte at offset 4 equal 27.
  ASSERT_EQ(record.size(), 8 + text.size() + 1);
  EXPECT_EQ(record.substr(0, 4), std::string("\x34\x12\0\0", 4));
  EXPECT_EQ(uint8_t(record[4]), text.size() + 1);
  EXPECT_EQ(record.substr(8, text.size()), text);
  const auto e = events();
  // Closing with 1 shows a Done button as the next-to-last event, just before the close itself.
  EXPECT_EQ(e[e.size() - 2], "button &Done");
  EXPECT_EQ(e.back(), "close");
}

using DialogHost = Headless;

// Control 2 is the button that cancel_dialog treats as a cancel.
const ORXDialogControl kControls[] = {{1, ORX_DIALOG_TEXT, "Working"},
                                      {2, ORX_DIALOG_BUTTON, "&Cancel"}};
const ORXDialogDescription kDialog{"Tool", kControls, 2};

std::atomic<bool> stop_work{false};
std::atomic<int> commands_seen{0};

// The return value tells the host what to do with the dialog: 1 keeps it, and cancel_dialog's 0
// destroys it. Both count every command they receive.
int keep_dialog(void*, int32_t) {
  ++commands_seen;
  return 1;
}
int cancel_dialog(void*, int32_t id) {
  ++commands_seen;
  if (id == 2) stop_work = true;
  return 0;  // destroy
}

TEST_F(DialogHost, WorkThatFinishesClosesOrShowsDone) {
  ORXDialogDescribe(&kDialog);
  // ORXDialogInit hands back the work function's result. One of the two runs below must also show
  // the "Tool - Done!" line.
  EXPECT_EQ(ORXDialogInit(
                nullptr, nullptr, nullptr, 1, 0, [](void*, void*) { return 7; }, keep_dialog),
            7);
  EXPECT_EQ(ORXDialogInit(
                nullptr, nullptr, nullptr, 1, 0, [](void*, void*) { return 0; }, keep_dialog),
            0);
  const auto e = events();
  bool done_shown = false;
  for (const auto& line : e) done_shown |= line == "line Tool - Done!";
  EXPECT_TRUE(done_shown);
}

TEST_F(DialogHost, QuestionsFromTheWorkThreadAreAnswered) {
  ORXDialogDescribe(&kDialog);
  h::queue_answer(p::kIdNo);
  h::queue_answer(p::kIdCancel);
  // The answers are used in queue order, No then Cancel, so first is 0 and second is 2, giving 100
  // + 0*10 + 2 = 102.
  const int result = ORXDialogInit(
      nullptr, nullptr, nullptr, 1, 1,
      [](void*, void* dialog) {
        const int first = ORXDialogAsk("Go on?", 0);     // answered No
        const int second = ORXDialogAsk("Really?", 34);  // answered Cancel
        ORXDialogSetText(dialog, 1, "asked");
        return 100 + first * 10 + second;
      },
      keep_dialog);
  EXPECT_EQ(result, 102);
}

TEST_F(DialogHost, CancelDuringWorkWaitsForTheWorkAndReturnsItsResult) {
  ORXDialogDescribe(&kDialog);
  stop_work = false;
  commands_seen = 0;
  const int result = ORXDialogInit(
      nullptr, nullptr, nullptr, 1, 0,
      [](void*, void* dialog) {
        // The post reaches cancel_dialog, which sets stop_work. The work then runs 20 ms longer,
        // and 42 still coming back shows that Init waited for it.
        ORXDialogPost(dialog, 2);  // the user presses Cancel
        while (!stop_work) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // still running after
        return 42;
      },
      cancel_dialog);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(commands_seen, 1);
}

TEST_F(DialogHost, CloseBoxDuringWorkGoesToTheToolAndTheDialogStays) {
  ORXDialogDescribe(&kDialog);
  commands_seen = 0;
  const int result = ORXDialogInit(
      nullptr, nullptr, nullptr, 1, 1,
      [](void*, void*) {
        // The close box, pressed from the work thread, reaches the tool's command function exactly
        // once. The loop spins until keep_dialog has counted it.
        h::request_status_close();
        while (commands_seen == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 3;
      },
      keep_dialog);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(commands_seen, 1);
}

TEST_F(DialogHost, QuestionStylesAndTheirDefaults) {
  // No answers queued: each box takes its default.
  EXPECT_EQ(ORXDialogAsk("q", 0), 0);   // Yes/No, No the default
  EXPECT_EQ(ORXDialogAsk("q", 1), 1);   // Yes/No, Yes
  EXPECT_EQ(ORXDialogAsk("q", 34), 2);  // Yes/No/Cancel, Cancel
  EXPECT_EQ(ORXDialogAsk("q", 2), 1);   // no third button: the first
  EXPECT_EQ(ORXDialogAsk("q", 32), 0);  // Yes/No/Cancel, No
  EXPECT_EQ(ORXDialogMessage("m", 0), 0);
  EXPECT_EQ(ORXDialogMessage("m", 34), 2);  // OK/Cancel, Cancel the default
  // Without a description there is no dialog to show.
  ORXDialogDescribe(nullptr);
  // Without a description nothing runs: the result is 0, not the lambda's 9.
  EXPECT_EQ(ORXDialogInit(
                nullptr, nullptr, nullptr, 1, 1, [](void*, void*) { return 9; }, nullptr),
            0);
}

}  // namespace
