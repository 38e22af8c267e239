/*
 * Tests the posted-message queue that stands in for window messages, and the lookup of the
 * program's own folder. A window here is a callback with a context pointer: PostMessage queues for
 * it and calls the waker, and DeliverPostedMessages later runs the callbacks and returns how many
 * it ran. Queue and waker are shared by the whole process, so the fixture empties the one before
 * each test and clears the other after it. Each Inbox must outlive the registration that points to
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include <qb3fdz/platform.h>

namespace {

using qb3fdz::platform::DeliverPostedMessages;
using qb3fdz::platform::SetPostedMessageWaker;

struct Inbox {
    std::vector<UINT> messages;
    std::vector<WPARAM> wParams;
    HWND other = nullptr;       // unregistered by the first delivery, when set
    HWND self = nullptr;        // posted to again by the first delivery, when set
};

// Records the message, then acts on other and self at most once, since each is cleared when used.
// Without clearing self, every delivery would post another message.
void Receive(void* context, UINT message, WPARAM wParam, LPARAM) {
    auto* in = static_cast<Inbox*>(context);
    in->messages.push_back(message);
    in->wParams.push_back(wParam);
    if (in->other) {
        UnregisterHostWindow(in->other);
        in->other = nullptr;
    }
    if (in->self) {
        HWND h = in->self;
        in->self = nullptr;
        PostMessage(h, message + 1, 0, 0);
    }
}

int g_wakes = 0;
void Wake() { ++g_wakes; }

class PostedMessages : public ::testing::Test {
protected:
    void SetUp() override { DeliverPostedMessages(); }
    void TearDown() override { SetPostedMessageWaker(nullptr); }
};

TEST_F(PostedMessages, QueuedNotDeliveredInsidePostMessage) {
    Inbox in;
    HWND h = RegisterHostWindow(Receive, &in);
    ASSERT_TRUE(IsWindow(h));
    g_wakes = 0;
    SetPostedMessageWaker(Wake);
    EXPECT_TRUE(PostMessage(h, 0x0D08, 1, 42));
    EXPECT_TRUE(PostMessage(h, 0x0D09, 0, 0));
    EXPECT_TRUE(in.messages.empty());
    // The waker runs once per post, not once per batch.
    EXPECT_EQ(g_wakes, 2);
    EXPECT_EQ(DeliverPostedMessages(), 2u);
    EXPECT_EQ(in.messages, (std::vector<UINT>{0x0D08, 0x0D09}));
    EXPECT_EQ(in.wParams[0], 1u);
    EXPECT_EQ(DeliverPostedMessages(), 0u);
    UnregisterHostWindow(h);
}

TEST_F(PostedMessages, UnregisteredWindowsGetNothing) {
    Inbox a, b;
    HWND ha = RegisterHostWindow(Receive, &a);
    HWND hb = RegisterHostWindow(Receive, &b);
    PostMessage(hb, 7, 0, 0);
    UnregisterHostWindow(hb);
    EXPECT_FALSE(IsWindow(hb));
    EXPECT_FALSE(PostMessage(hb, 8, 0, 0));
    EXPECT_FALSE(PostMessage(nullptr, 8, 0, 0));
    // Message 7 was queued while hb was still registered; unregistering discards it, and it is not
    // counted.
    EXPECT_EQ(DeliverPostedMessages(), 0u);
    EXPECT_TRUE(b.messages.empty());

    // A receiver that unregisters another window drops that window's pending message.
    HWND hc = RegisterHostWindow(Receive, &b);
    EXPECT_NE(hc, hb);   // handles are never reused
    a.other = hc;
    // The order matters: ha must be served first, so that its receiver unregisters hc while
    // message 2 is still waiting.
    PostMessage(ha, 1, 0, 0);
    PostMessage(hc, 2, 0, 0);
    EXPECT_EQ(DeliverPostedMessages(), 1u);
    EXPECT_TRUE(b.messages.empty());
    UnregisterHostWindow(ha);
}

TEST_F(PostedMessages, MessagesPostedDuringDeliveryWaitForTheNextRound) {
    Inbox in;
    HWND h = RegisterHostWindow(Receive, &in);
    in.self = h;
    PostMessage(h, 10, 0, 0);
    // Delivering 10 posts 11, which stays queued until the second call. A receiver that keeps
    // posting to itself therefore cannot keep one round from ending.
    EXPECT_EQ(DeliverPostedMessages(), 1u);
    EXPECT_EQ(in.messages.size(), 1u);
    EXPECT_EQ(DeliverPostedMessages(), 1u);
    EXPECT_EQ(in.messages, (std::vector<UINT>{10, 11}));
    UnregisterHostWindow(h);
}

TEST(ExecutableFolder, IsTheFolderOfThisProgram) {
    std::string folder = qb3fdz::platform::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    // The trailing slash lets a file name be appended directly. The test binary must keep this
    // name, or the check fails.
    EXPECT_EQ(::access((folder + "qb3fdz_platform_tests").c_str(), X_OK), 0) << folder;
}

}  // namespace
