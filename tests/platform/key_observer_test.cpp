/*
 * Tests how key releases are gathered. A filter folds evdev presses, repeats and releases into one
 * release per stroke. A deduplicator and a merged observer pass on only once a stroke that several
 * sources saw. An evdev observer is fed by pipes that stand in for keyboards. The observers here
 * hand releases to the callback from setCallback when processReleases is called, and
 * readyDescriptor gives a descriptor to poll before that call.
 */
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "evdev_key_observer.h"
#include "key_observer.h"
#include "key_release_filter.h"
#include "merged_key_observer.h"
#include "wait_until.h"

// gtest picks up this printer for KeyRelease in failure messages: the virtual key in hex, then
// each modifier that is set, so {kF5, false, true, false} prints as {0x74 ctrl}.
void PrintTo(const KeyRelease& r, std::ostream* os) {
    *os << "{0x" << std::hex << r.virtualKey << std::dec << (r.alt ? " alt" : "") << (r.ctrl ? " ctrl" : "")
        << (r.shift ? " shift" : "") << "}";
}

namespace {

// This is the virtual-key code that the evdev mapping gives KEY_F5, as
// ReportsReleasesWithTheModifiersHeld checks.
constexpr uint32_t kF5 = 0x74;

// Event is built as {pressed, evdev code, time stamp, KeyRelease}. A press carries an empty
// KeyRelease, while a release carries the one the filter may report.
KeyReleaseFilter::Event press(uint32_t code, uint64_t time) {
    return {true, code, time, {}};
}

KeyReleaseFilter::Event release(uint32_t code, uint64_t time, uint32_t virtualKey) {
    return {false, code, time, {virtualKey, false, false, false}};
}

struct FilterCase {
    const char* name;
    std::vector<KeyReleaseFilter::Event> events;
    std::vector<uint32_t> released;  // after a final flush
};

// Repeats arrive either as extra presses or as a release and a press sharing one time stamp. Both
// fold into the held stroke, so in the third case the releases at 40 and 60 drop out and only the
// one at 70 counts. A press with a later time stamp (6 after 5), or of another code (72), leaves
// the earlier release standing.
TEST(KeyReleaseFilter, CountsAHeldKeyOnceWhenItIsLetGo) {
    const FilterCase cases[] = {
        {"press and release", {press(71, 1), release(71, 9, kF5)}, {kF5}},
        {"repeats as presses", {press(71, 1), press(71, 40), press(71, 60), release(71, 70, kF5)}, {kF5}},
        {"repeats as release and press pairs of one time stamp",
         {press(71, 1), release(71, 40, kF5), press(71, 40), release(71, 60, kF5), press(71, 60),
          release(71, 70, kF5)},
         {kF5}},
        {"a release and a later press are two strokes",
         {press(71, 1), release(71, 5, kF5), press(71, 6), release(71, 9, kF5)},
         {kF5, kF5}},
        {"another key pressed at the same time stamp does not cancel a release",
         {press(71, 1), release(71, 5, kF5), press(72, 5), release(72, 9, 0x75)},
         {kF5, 0x75}},
        {"a key without a virtual-key code gives nothing", {press(200, 1), release(200, 2, 0)}, {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyReleaseFilter filter;
        std::vector<uint32_t> released;
        for (const auto& e : c.events) {
            // take may settle zero or more releases for one event, so all of them are appended.
            for (const KeyRelease& r : filter.take(e)) {
                released.push_back(r.virtualKey);
            }
        }
        // A release whose fate is still open after the last event can come out only here; without
        // flush, that final stroke would be missing.
        if (auto last = filter.flush()) {
            released.push_back(last->virtualKey);
        }
        EXPECT_EQ(released, c.released);
        EXPECT_FALSE(filter.waiting());
    }
}

// Releases queue up and reach the callback, in the order given, only when processReleases runs,
// matching the window thread's pull.
TEST(FakeKeyObserver, HandsReleasesToTheCallbackWhenTheWindowThreadAsks) {
    FakeKeyObserver observer;
    std::vector<KeyRelease> seen;
    observer.setCallback([&](const KeyRelease& r) { seen.push_back(r); });
    EXPECT_TRUE(observer.available());
    EXPECT_GE(observer.readyDescriptor(), 0);
    observer.release({kF5, false, true, false});
    observer.release({'A', true, false, true});
    EXPECT_TRUE(seen.empty()) << "nothing is handed on before the window thread asks";
    observer.processReleases();
    EXPECT_EQ(seen, (std::vector<KeyRelease>{{kF5, false, true, false}, {'A', true, false, true}}));
}

struct StrokeCase {
    const char* name;
    std::vector<std::pair<size_t, int>> releases;  // (source, milliseconds) of F5 releases
    std::vector<bool> delivered;
};

// In the fourth case, source 0 at 0 and at 90 delivers, while source 1 at 20 and at 110 is dropped
// as an echo. The other source counts as the same stroke even 300 ms later but not 1500 ms later.
// The same source again after 80 ms is always a new stroke.
TEST(ReleaseDeduplicator, OneKeyStrokeIsOneReleaseHoweverManySourcesSawIt) {
    const StrokeCase cases[] = {
        {"one source", {{0, 0}}, {true}},
        {"both sources, X RECORD first", {{0, 0}, {1, 40}}, {true, false}},
        {"both sources, the portal first", {{1, 0}, {0, 300}}, {true, false}},
        {"two quick strokes from one source", {{0, 0}, {0, 80}}, {true, true}},
        {"two quick strokes seen by both", {{0, 0}, {1, 20}, {0, 90}, {1, 110}}, {true, false, true, false}},
        {"the other source long after", {{0, 0}, {1, 1500}}, {true, true}},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseDeduplicator strokes;
        // Times are given as start plus an offset, so the test does not sleep.
        const auto start = ReleaseDeduplicator::Clock::now();
        std::vector<bool> delivered;
        for (const auto& [source, ms] : c.releases) {
            delivered.push_back(
                strokes.isNew(source, {kF5, false, false, false}, start + std::chrono::milliseconds(ms)));
        }
        EXPECT_EQ(delivered, c.delivered);
    }
}

// Modifiers are part of the key: Ctrl+F5 from another source at the same instant is no echo of F5.
TEST(ReleaseDeduplicator, KeepsDifferentKeysApart) {
    ReleaseDeduplicator strokes;
    const auto now = ReleaseDeduplicator::Clock::now();
    EXPECT_TRUE(strokes.isNew(0, {kF5, false, false, false}, now));
    EXPECT_TRUE(strokes.isNew(1, {kF5, false, true, false}, now));
}

// The references stay usable after ownership of the two fakes moves into MergedKeyObserver. F5
// from both sources comes out once and Ctrl+F5 comes out separately. Wanted keys reach every
// source.
TEST(MergedKeyObserver, DeliversWhatEitherSourceSawOnceAndJoinsTheirNotices) {
    auto first = std::make_unique<FakeKeyObserver>();
    auto second = std::make_unique<FakeKeyObserver>();
    FakeKeyObserver& x11 = *first;
    FakeKeyObserver& portal = *second;
    portal.notice = "accepted by the desktop";
    std::vector<std::unique_ptr<KeyObserver>> sources;
    sources.push_back(std::move(first));
    sources.push_back(std::move(second));
    MergedKeyObserver merged(std::move(sources));
    std::vector<KeyRelease> seen;
    merged.setCallback([&](const KeyRelease& r) { seen.push_back(r); });
    const KeyRelease f5{kF5, false, false, false};
    const KeyRelease ctrlF5{kF5, false, true, false};

    x11.release(f5);
    portal.release(f5);
    portal.release(ctrlF5);
    pollfd ready{merged.readyDescriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 5000), 1) << "the merged descriptor shows the sources' releases";
    merged.processReleases();
    EXPECT_EQ(seen, (std::vector<KeyRelease>{f5, ctrlF5}));
    // A zero timeout checks that processReleases drained the merged descriptor, so a caller's poll
    // does not fire again for releases already taken.
    EXPECT_EQ(::poll(&ready, 1, 0), 0) << "nothing left once taken";

    const std::vector<WantedKey> wanted = {{ctrlF5, "CTRL + F5", "Brake Output Limit, reduce"}};
    merged.setWantedKeys(wanted);
    EXPECT_EQ(portal.wantedKeys, wanted);
    EXPECT_EQ(x11.wantedKeys, wanted);
    // Only the portal fake has a notice, and the joined notice is exactly that text.
    EXPECT_EQ(merged.desktopNotice(), "accepted by the desktop");
    EXPECT_TRUE(merged.available());
}

// processReleases must be callable with no descriptor and no effect.
TEST(UnavailableKeyObserver, SaysWhy) {
    UnavailableKeyObserver observer("no keyboard");
    EXPECT_FALSE(observer.available());
    EXPECT_EQ(observer.unavailableReason(), "no keyboard");
    EXPECT_LT(observer.readyDescriptor(), 0);
    observer.processReleases();
}

// DISPLAY points at a display with no server, so the X11 source fails. The reason must then name
// the display, the input devices and the group that grants access to them.
TEST(CreateKeyObserver, SaysPlainlyWhyNoKeyIsSeenAndWhatToDo) {
    const char* saved = std::getenv("DISPLAY");
    const std::string display = saved ? saved : "";
    ::setenv("DISPLAY", ":65000", 1);  // no server there
    const auto observer = createKeyObserver();
    // DISPLAY is restored right after creation, whether or not it was set, so later tests see the
    // original environment.
    saved ? ::setenv("DISPLAY", display.c_str(), 1) : ::unsetenv("DISPLAY");
    // A machine whose keyboards this user may read gets them instead.
    if (!observer->available()) {
        const std::string& reason = observer->unavailableReason();
        EXPECT_NE(reason.find("the X display :65000 cannot be opened"), std::string::npos) << reason;
        EXPECT_NE(reason.find("/dev/input"), std::string::npos) << reason;
        EXPECT_NE(reason.find("\"input\" group"), std::string::npos) << reason;
    }
}

// Keyboards made of pipes: the test writes the input events a kernel would, and pulls a keyboard
// out by closing its pipe. Keyboard 0 stays; the others may be pulled out.
class EvdevKeyboard : public ::testing::Test {
protected:
    static constexpr size_t kKeyboards = 4;

    void SetUp() override {
        std::vector<UniqueFd> keyboards;
        for (size_t i = 0; i < kKeyboards; ++i) {
            int fds[2];
            // The pipe is non-blocking, so reading an empty pipe returns at once. The read end
            // becomes a keyboard of the observer, and the write end stays here.
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
            writeEnds_.emplace_back(fds[1]);
            keyboards.emplace_back(fds[0]);
        }
        observer_ = std::make_unique<EvdevKeyObserver>(std::move(keyboards));
        observer_->setCallback([this](const KeyRelease& r) { seen.push_back(r); });
    }

    void key(uint16_t code, int32_t value, size_t keyboard = 0) {
        // Each key event is followed by SYN_REPORT, as the kernel ends a report. Value 1 is a
        // press, 0 a release and 2 a repeat, and time stamps stay zero.
        const input_event events[] = {{{}, EV_KEY, code, value}, {{}, EV_SYN, SYN_REPORT, 0}};
        // Both events go in one write, so the observer never reads a key without its SYN_REPORT.
        ASSERT_EQ(::write(writeEnds_.at(keyboard).get(), events, sizeof events),
                  static_cast<ssize_t>(sizeof events));
    }

    // Closing the write end gives the read end end-of-file, which is how the observer sees the
    // keyboard gone.
    void pullOut(size_t keyboard) { writeEnds_.at(keyboard).reset(); }

    // Releases up to and including the marker key's, which is let go last on `keyboard`: once it
    // is seen, everything that keyboard sent before it was taken.
    std::vector<KeyRelease> releasesUntilMarker(size_t keyboard = 0) {
        key(KEY_M, 1, keyboard);
        key(KEY_M, 0, keyboard);
        EXPECT_TRUE(waitUntil([&] {
            observer_->processReleases();
            return !seen.empty() && seen.back().virtualKey == 'M';
        })) << "the marker typed on keyboard "
            << keyboard << " was not seen";
        // The marker's own release is cut off the end; an empty list is returned as it is.
        std::vector<KeyRelease> got(seen.begin(), seen.end() - (seen.empty() ? 0 : 1));
        seen.clear();
        return got;
    }

    std::vector<KeyRelease> seen;
    std::vector<UniqueFd> writeEnds_;
    std::unique_ptr<EvdevKeyObserver> observer_;
};

// A modifier's own release still shows it held: RIGHTCTRL's release (0xA3) has ctrl set. Later,
// LEFTSHIFT's release (0xA0) has shift and alt, after which 5 sees only alt.
TEST_F(EvdevKeyboard, ReportsReleasesWithTheModifiersHeld) {
    key(KEY_RIGHTCTRL, 1);
    key(KEY_F5, 1);
    key(KEY_F5, 2);  // held: repeats are no releases
    key(KEY_F5, 2);
    key(KEY_F5, 0);
    key(KEY_RIGHTCTRL, 0);
    EXPECT_EQ(releasesUntilMarker(),
              (std::vector<KeyRelease>{{kF5, false, true, false}, {0xA3, false, true, false}}));

    key(KEY_LEFTSHIFT, 1);
    key(KEY_LEFTALT, 1);
    key(KEY_5, 1);
    key(KEY_LEFTSHIFT, 0);  // let go before the key: Shift is up at its release
    key(KEY_5, 0);
    key(KEY_LEFTALT, 0);
    EXPECT_EQ(releasesUntilMarker(),
              (std::vector<KeyRelease>{
                  {0xA0, true, false, true}, {'5', true, false, false}, {0xA4, true, false, false}}));
}

// Ctrl counts as held while either side is down. got holds the left Ctrl, F5 and right Ctrl
// releases.
TEST_F(EvdevKeyboard, EitherSideOfAModifierCounts) {
    key(KEY_LEFTCTRL, 1);
    key(KEY_RIGHTCTRL, 1);
    key(KEY_LEFTCTRL, 0);
    key(KEY_F5, 1);
    key(KEY_F5, 0);
    key(KEY_RIGHTCTRL, 0);
    const auto got = releasesUntilMarker();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], (KeyRelease{kF5, false, true, false})) << "the right Ctrl is still down";
}

// Ctrl held on one keyboard and F5 let go on another make Ctrl+F5, as on one desktop; but a
// keyboard pulled out with a modifier down takes it along, or every later key would carry it.
TEST_F(EvdevKeyboard, ModifiersHeldOnAKeyboardPulledOutAreLetGo) {
    struct HeldCase {
        uint16_t modifier;
        size_t keyboard;
    };
    const HeldCase held[] = {{KEY_LEFTCTRL, 1}, {KEY_RIGHTALT, 2}, {KEY_RIGHTSHIFT, 3}};
    // A marker typed on the same keyboard makes sure each modifier press was read before the next
    // one.
    for (const auto& h : held) {
        key(h.modifier, 1, h.keyboard);
        releasesUntilMarker(h.keyboard);
    }
    key(KEY_F5, 1);
    key(KEY_F5, 0);
    EXPECT_EQ(releasesUntilMarker(), (std::vector<KeyRelease>{{kF5, true, true, true}}))
        << "modifiers held on the other keyboards count";

    for (const auto& h : held) {
        pullOut(h.keyboard);
    }
    // Read after the pipes closed, so the keyboards are gone by then.
    EXPECT_TRUE(releasesUntilMarker().empty()) << "a key pulled out while down is no release";
    key(KEY_F5, 1);
    key(KEY_F5, 0);
    EXPECT_EQ(releasesUntilMarker(), (std::vector<KeyRelease>{{kF5, false, false, false}}))
        << "no modifier is left held by a keyboard that is gone";
}

struct EvdevCodeCase {
    uint16_t code;
    uint32_t virtualKey;
};

// Letters and digits map to their upper-case character codes. F1 to F24 run on from 0x70 to 0x87,
// and keypad 0 to 9 from 0x60 to 0x69. Unmapped codes such as KEY_RESERVED and KEY_MAX give 0,
// which the filter drops.
TEST(EvdevKeyObserver, NamesKeysByTheirVirtualKeyCodes) {
    const EvdevCodeCase cases[] = {
        {KEY_A, 'A'},         {KEY_Z, 'Z'},      {KEY_Q, 'Q'},      {KEY_1, '1'},      {KEY_0, '0'},
        {KEY_F1, 0x70},       {KEY_F10, 0x79},   {KEY_F11, 0x7A},   {KEY_F12, 0x7B},   {KEY_F24, 0x87},
        {KEY_KP0, 0x60},      {KEY_KP9, 0x69},   {KEY_ESC, 0x1B},   {KEY_SPACE, 0x20}, {KEY_LEFTSHIFT, 0xA0},
        {KEY_RIGHTALT, 0xA5}, {KEY_102ND, 0xE2}, {KEY_RESERVED, 0}, {KEY_MAX, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(virtualKeyFromEvdev(c.code), c.virtualKey) << c.code;
    }
}

}  // namespace
